// Exports: software bitmaps.
#include "korvanel/bitmap/Bitmaps.h"

#include "bitmap/Bmp16.h"
#include "bitmap/Bmp32.h"
#include "foundation/core/Exception.h"

#include <new>

// Creates software bitmaps and hands them out as opaque handles. The handle is the address of the
// CObject base, which is why static_cast comes before reinterpret_cast. Both functions turn a
// failed allocation, std::bad_alloc or CException, into a null handle.
KvBmp32* Bmp32Create(int32_t width, int32_t height, bool keepsDC) {
    try {
        CBmp32* bitmap = ObjectCreate<CBmp32>(width, height, keepsDC);
        return reinterpret_cast<KvBmp32*>(static_cast<CObject*>(bitmap));
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const CException&) {
        // The pixels could not be allocated.
        return nullptr;
    }
}

KvBmp16* Bmp16Create(int32_t width, int32_t height, bool keepsDC) {
    try {
        CBmp16* bitmap = ObjectCreate<CBmp16>(width, height, keepsDC);
        return reinterpret_cast<KvBmp16*>(static_cast<CObject*>(bitmap));
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const CException&) {
        return nullptr;
    }
}
