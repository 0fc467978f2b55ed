// The one definition of the image writers the layer uses (PNG, BMP, TGA, JPEG, HDR).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
