// A short mono 16-bit wave file of silence, for sound sources that must load a file.
#pragma once

#include <cstdint>
#include <string>

inline std::string SilentWave(uint32_t dataBytes = 200) {
    auto put = [](std::string& s, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            s.push_back(char((v >> (8 * i)) & 0xFF));
    };
    std::string body = "WAVEfmt ";
    put(body, 16, 4);
    put(body, 1, 2);
    put(body, 1, 2);
    put(body, 22050, 4);
    put(body, 44100, 4);
    put(body, 2, 2);
    put(body, 16, 2);
    body += "data";
    put(body, dataBytes, 4);
    body.append(dataBytes, '\0');
    std::string file = "RIFF";
    put(file, uint32_t(body.size()), 4);
    return file + body;
}
