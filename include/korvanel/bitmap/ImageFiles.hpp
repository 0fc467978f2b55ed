// The strip-wise BMP loader and saver as C++ hosts reach them: KvInterfaceOf<IBmpLoader> of a
// BmpLoaderCreate handle, KvInterfaceOf<IBmpSaver> of a BmpSaverCreate handle; ObjectDelete frees
// them. Errors are the codes of ImageFiles.h; out of memory raises the library's exception.
#pragma once

#include "korvanel/Object.hpp"
#include "korvanel/bitmap/ImageFiles.h"

class IBmpLoader : public CObject {
public:
    // The next `rows` rows of the destination description into destination. progress may be null.
    virtual void Read(uint8_t* destination, int32_t rows, const SProgress* progress, int32_t* error) = 0;
};

// The file keeps its name only after Finish; deleting the saver before drops it.
class IBmpSaver : public CObject {
public:
    // Completes the header and closes the file.
    virtual void Finish(int32_t* error) = 0;
    // Converts and writes the next `rows` rows of the source (described at creation).
    virtual void Write(const uint8_t* source, int32_t rows, const SProgress* progress, int32_t* error) = 0;
};
