// StrWFormat: printf-style formatting into UTF-16 text. The C library's wide printf works on 32-bit
// wchar_t, so the format is parsed here and only single numeric conversions go to snprintf.
#include "foundation/text/NumberText.h"

#include "platform/CodePage.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Expands a printf-style format into a UTF-16 buffer and returns it as a StrW. StrWFormatV copies
// plain units and gives each conversion a fresh Spec, which ParseSpec fills and AppendConversion
// then uses. Numbers go through AppendNumber to snprintf, while characters and text are padded by
// AppendPadded. The helpers share one va_list by reference, because a "*" width, a "*" precision
// and the value must be taken from it in exactly that order. A width or precision of -1 in Spec
// means that none was given.
struct Spec {
    char flags[8];
    int flagCount = 0;
    int width = -1;
    int precision = -1;
    bool minus = false;
    enum { kNone, kChar, kShort, kLong, kLongLong, kLongDouble, kSize, kMax, kPtrDiff } size = kNone;
    bool narrow = false; // "h" on a character or text conversion
    bool wide = false;   // "l" or "w" on a character or text conversion
};

// Pads with blanks even if the "0" flag was parsed, and never cuts: precision has to be applied by
// the caller. The test width > length also keeps the unsigned subtraction from wrapping.
void AppendPadded(std::u16string& out, const char16_t* text, size_t length, const Spec& spec) {
    size_t width = spec.width > 0 ? size_t(spec.width) : 0;
    if (!spec.minus && width > length)
        out.append(width - length, u' ');
    out.append(text, length);
    if (spec.minus && width > length)
        out.append(width - length, u' ');
}

// The padding is worked out after the conversion, so the field width counts UTF-16 units and not
// source bytes. A conversion that yields a count of 0 leaves just the padding.
void AppendNarrowConverted(std::u16string& out, const char* text, size_t length, const Spec& spec) {
    std::u16string wide;
    if (length > 0) {
        wide.resize(length);
        platform::CodePageResult result =
            platform::MultiByteToWide(platform::kCodePageAnsi, text, int(length), wide.data(), int(length));
        wide.resize(size_t(result.count));
    }
    AppendPadded(out, wide.data(), wide.size(), spec);
}

// Formats one numeric conversion through snprintf with the parsed flags, width and precision.
template <typename T>
void AppendNumber(std::u16string& out, const Spec& spec, const char* length, char conversion, T value) {
    // The longest format has 16 chars: "%", 8 flags, "*.*", a two-letter length, the conversion
    // and the zero.
    char format[32];
    int n = 0;
    format[n++] = '%';
    for (int i = 0; i < spec.flagCount; ++i)
        format[n++] = spec.flags[i];
    // Width and precision are passed as arguments and not printed into the format. snprintf treats
    // a negative precision as not given, so -1 can go through unchanged.
    format[n++] = '*';
    format[n++] = '.';
    format[n++] = '*';
    for (; *length; ++length)
        format[n++] = *length;
    format[n++] = conversion;
    format[n] = 0;
    int width = spec.width < 0 ? 0 : spec.width;
    char small[128];
    int needed = std::snprintf(small, sizeof small, format, width, spec.precision, value);
    if (needed < 0)
        return;
    std::string text;
    const char* result = small;
    // snprintf returns the full length without the terminator, so 128 or more means that the text
    // was cut. The second call then writes into a string with one char more for the zero.
    if (needed >= int(sizeof small)) {
        text.resize(size_t(needed) + 1);
        std::snprintf(text.data(), text.size(), format, width, spec.precision, value);
        result = text.data();
    }
    // The cast through unsigned char keeps a byte above 0x7F from being sign-extended to 0xFFxx.
    for (int i = 0; i < needed; ++i)
        out.push_back(char16_t(static_cast<unsigned char>(result[i])));
}

void AppendInteger(std::u16string& out, const Spec& spec, char conversion, va_list& args) {
    bool isSigned = conversion == 'd' || conversion == 'i';
    switch (spec.size) {
    case Spec::kLongLong:
    case Spec::kMax:
        if (isSigned)
            AppendNumber(out, spec, "ll", conversion, va_arg(args, long long));
        else
            AppendNumber(out, spec, "ll", conversion, va_arg(args, unsigned long long));
        return;
    case Spec::kLong: // 32-bit on the platform the texts come from
        break;
    case Spec::kSize:
    case Spec::kPtrDiff:
        // Both types are widened to 64 bits, so the "ll" format fits whatever their size is on the
        // host.
        if (isSigned)
            AppendNumber(out, spec, "ll", conversion, (long long)va_arg(args, ptrdiff_t));
        else
            AppendNumber(out, spec, "ll", conversion, (unsigned long long)va_arg(args, size_t));
        return;
    case Spec::kShort:
        // Arguments narrower than int arrive promoted, so the value is cut back here: 70000 with
        // "%hd" prints 4464.
        if (isSigned)
            AppendNumber(out, spec, "", conversion, int(short(va_arg(args, int))));
        else
            AppendNumber(out, spec, "", conversion, unsigned(static_cast<unsigned short>(va_arg(args, unsigned))));
        return;
    case Spec::kChar:
        // The same cut to 8 bits: 200 prints as -56 with "%hhd" and as 200 with "%hhu".
        if (isSigned)
            AppendNumber(out, spec, "", conversion, int(static_cast<signed char>(va_arg(args, int))));
        else
            AppendNumber(out, spec, "", conversion, unsigned(static_cast<unsigned char>(va_arg(args, unsigned))));
        return;
    default:
        break;
    }
    // Reached without a size prefix and for "l" and "I32". The argument is read as 32 bits and no
    // length goes to snprintf, so the host's own size of long plays no part.
    if (isSigned)
        AppendNumber(out, spec, "", conversion, va_arg(args, int));
    else
        AppendNumber(out, spec, "", conversion, va_arg(args, unsigned));
}

// Reads flags, width, precision and size of one conversion; p is past the "%".
const char16_t* ParseSpec(const char16_t* p, Spec& spec, va_list& args) {
    for (;; ++p) {
        char16_t c = *p;
        if (c != u'-' && c != u'+' && c != u' ' && c != u'#' && c != u'0')
            break;
        if (c == u'-')
            spec.minus = true;
        // Further flags are skipped but not stored. This keeps the eighth slot free for the "-"
        // that a negative "*" width adds below.
        if (spec.flagCount < 7)
            spec.flags[spec.flagCount++] = char(c);
    }
    if (*p == u'*') {
        spec.width = va_arg(args, int);
        // A negative "*" width means left-aligned: -10 becomes minus with width 10. Left negative,
        // it would count as no width at all.
        if (spec.width < 0) {
            spec.minus = true;
            spec.flags[spec.flagCount++] = '-';
            spec.width = -spec.width;
        }
        ++p;
    } else {
        // The first digit replaces the -1 by 0, so "12" gives 1 and then 12.
        for (; *p >= u'0' && *p <= u'9'; ++p)
            spec.width = (spec.width < 0 ? 0 : spec.width) * 10 + (*p - u'0');
    }
    if (*p == u'.') {
        ++p;
        // A "." without digits means precision 0. A negative "*" value stays negative and so
        // counts as no precision.
        spec.precision = 0;
        if (*p == u'*') {
            spec.precision = va_arg(args, int);
            ++p;
        } else {
            for (; *p >= u'0' && *p <= u'9'; ++p)
                spec.precision = spec.precision * 10 + (*p - u'0');
        }
    }
    // Has to be tested before the single "I" below, which would take one unit and leave the "6" as
    // the conversion letter.
    if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
        spec.size = Spec::kLongLong;
        return p + 3;
    }
    // The size stays kNone, which AppendInteger reads as a 32-bit argument.
    if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2')
        return p + 3;
    switch (*p) {
    case u'h':
        // For "h" and "l" both meanings are recorded, since the conversion letter is not known
        // yet: AppendInteger looks at size, the character and text cases at narrow and wide.
        spec.narrow = true;
        spec.size = p[1] == u'h' ? Spec::kChar : Spec::kShort;
        return p + (p[1] == u'h' ? 2 : 1);
    case u'l':
        spec.wide = true;
        spec.size = p[1] == u'l' ? Spec::kLongLong : Spec::kLong;
        return p + (p[1] == u'l' ? 2 : 1);
    case u'w': spec.wide = true; return p + 1;
    case u'L': spec.size = Spec::kLongDouble; return p + 1;
    case u'I':
    case u'z': spec.size = Spec::kSize; return p + 1;
    case u'j': spec.size = Spec::kMax; return p + 1;
    case u't': spec.size = Spec::kPtrDiff; return p + 1;
    default: return p;
    }
}

void AppendConversion(std::u16string& out, char16_t conversion, Spec& spec, va_list& args) {
    switch (conversion) {
    case u'd': case u'i': case u'u': case u'o': case u'x': case u'X':
        AppendInteger(out, spec, char(conversion), args);
        return;
    case u'f': case u'F': case u'e': case u'E': case u'g': case u'G': case u'a': case u'A':
        if (spec.size == Spec::kLongDouble)
            AppendNumber(out, spec, "L", char(conversion), va_arg(args, long double));
        else
            AppendNumber(out, spec, "", char(conversion), va_arg(args, double));
        return;
    case u'c':
    case u'C': {
        int value = va_arg(args, int);
        // Plain "%c" takes a UTF-16 unit and plain "%C" a byte; "h" forces the byte, and "l" or
        // "w" turns "%C" into the wide form. "%s" and "%S" below follow the same rule.
        if (spec.narrow || (conversion == u'C' && !spec.wide)) {
            char byte = char(value);
            AppendNarrowConverted(out, &byte, 1, spec);
        } else {
            char16_t unit = char16_t(value);
            AppendPadded(out, &unit, 1, spec);
        }
        return;
    }
    case u's':
    case u'S':
        if (spec.narrow || (conversion == u'S' && !spec.wide)) {
            const char* text = va_arg(args, const char*);
            if (!text)
                text = "(null)";
            size_t length = std::strlen(text);
            // Precision caps the bytes before the conversion, while the width applies to the
            // converted units.
            if (spec.precision >= 0 && size_t(spec.precision) < length)
                length = size_t(spec.precision);
            AppendNarrowConverted(out, text, length, spec);
        } else {
            const char16_t* text = va_arg(args, const char16_t*);
            if (!text)
                text = u"(null)";
            // Precision caps the units taken: "%.3s" with "abcdef" appends "abc".
            size_t length = 0;
            while (text[length] && (spec.precision < 0 || length < size_t(spec.precision)))
                ++length;
            AppendPadded(out, text, length, spec);
        }
        return;
    case u'p': {
        // Replaces whatever flags, width and precision were parsed, so a pointer has at least 16
        // upper-case hex digits: 0x1234 gives 0000000000001234. No precision may be set, as it
        // would make snprintf ignore the "0" flag.
        spec.flagCount = 0;
        spec.flags[spec.flagCount++] = '0';
        spec.width = 16;
        spec.precision = -1;
        AppendNumber(out, spec, "ll", 'X', (unsigned long long)(uintptr_t)va_arg(args, void*));
        return;
    }
    // Nothing is stored through the pointer. It is still taken from the list so that the following
    // conversions get their own arguments.
    case u'n':
        (void)va_arg(args, void*);
        return;
    default:
        // An unknown letter is written as it stands and takes no value: "%y" gives "y".
        out.push_back(conversion);
        return;
    }
}

} // namespace

StrW StrWFormatV(const char16_t* format, va_list args) {
    std::u16string out;
    va_list list;
    // The copy leaves the caller's list where it was. It is also a true va_list object: where
    // va_list is an array type, the parameter has decayed to a pointer and could not bind to the
    // helpers' va_list&.
    va_copy(list, args);
    for (const char16_t* p = format; *p;) {
        if (*p != u'%') {
            out.push_back(*p++);
            continue;
        }
        ++p;
        if (*p == u'%') {
            out.push_back(*p++);
            continue;
        }
        Spec spec;
        p = ParseSpec(p, spec, list);
        // The format ended inside a conversion. Stopping here keeps p from moving past the
        // terminator, and "abc%5" returns "abc".
        if (!*p)
            break;
        AppendConversion(out, *p++, spec, list);
    }
    va_end(list);
    return StrW(out.data(), int32_t(out.size()));
}

StrW StrWFormat(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    StrW result = StrWFormatV(format, args);
    va_end(args);
    return result;
}
