// The one definition of the image readers the layer uses (PNG, JPEG, BMP, TGA, HDR).
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_PSD
#define STBI_NO_PIC
#define STBI_NO_PNM
#define STBI_NO_GIF
#include <stb_image.h>
