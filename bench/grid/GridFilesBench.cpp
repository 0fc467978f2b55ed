// Reading grid files whole (a 3601 x 3601 DTED cell, a 6000 x 4000 int16 EHdr grid, the same raster
// as a big-endian ER Mapper dataset) and a 512 x 512 window of the EHdr grid, beside GDAL's
// GDALRasterIO on the same files in the same run. Each iteration opens, reads and closes, on both
// sides, so that GDAL's block cache holds nothing from one iteration to the next; the files sit in
// the system's page cache after the first.
#include "grid/GridFile.h"

#include "foundation/core/LibInit.h"
#include "foundation/text/StrW.h"

#include <benchmark/benchmark.h>
#include <gdal.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// The EHdr raster holds 48,000,000 bytes of samples, the DTED cell 25,934,402.
constexpr int kEhdrW = 6000, kEhdrH = 4000;
constexpr int kDtedSide = 3601;
constexpr int kWindow = 512;

// High byte first: 0xFF38 is appended as FF 38.
void PutBE16(std::string& out, uint16_t v) {
    out += char(v >> 8);
    out += char(v & 0xFF);
}

// The input files live as long as this object. The constructor starts both libraries and writes
// the files into a folder with a random number in its name, so that two runs at once are unlikely
// to share it.
struct Files {
    std::filesystem::path folder;
    Files() {
        LibStart();
        GDALAllRegister();
        folder = std::filesystem::temp_directory_path() / ("kvbench-gridfiles-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(folder);
        WriteEhdrAndErs();
        WriteDted();
    }
    ~Files() {
        // With an error_code remove_all reports a failure instead of throwing, which a destructor
        // must not do.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        LibEnd();
    }
    std::string Path(const char* name) const { return (folder / name).string(); }

    // The remainder lies in 0 to 2999, so heights run from -200 to 2799. They fit int16, do not
    // reach the no-data value -9999, and include negatives, which the DTED file stores differently
    // from the other two.
    static int16_t Height(int x, int y) { return int16_t((x * 7 + y * 13) % 3000 - 200); }

    void WriteEhdrAndErs() {
        std::ofstream(Path("e.hdr")) << "ncols " << kEhdrW << "\nnrows " << kEhdrH
                                     << "\nulxmap 5.0\nulymap 53.0\nxdim 0.000833333333333333\n"
                                        "ydim 0.000833333333333333\nbyteorder I\nlayout bil\nnodata -9999\n";
        // One pass builds both rasters: the same samples, with the bytes of each swapped.
        std::string little, big;
        little.reserve(size_t(kEhdrW) * kEhdrH * 2);
        big.reserve(little.capacity());
        for (int y = 0; y < kEhdrH; ++y)
            for (int x = 0; x < kEhdrW; ++x) {
                // Unsigned, so the shift brings in zeros. A height of -200 becomes 0xFF38: 38 FF
                // in the little-endian file, FF 38 in the big-endian one.
                const uint16_t v = uint16_t(Height(x, y));
                little += char(v & 0xFF);
                little += char(v >> 8);
                PutBE16(big, v);
            }
        std::ofstream(Path("e.bil"), std::ios::binary) << little;
        // An ER Mapper header finds its data under its own name without .ers, so r.ers needs a
        // file called just r.
        std::ofstream(Path("r"), std::ios::binary) << big;
        std::ofstream(Path("r.ers"))
            << "DatasetHeader Begin\n\tDataSetType\t= ERStorage\n\tDataType\t= Raster\n\tByteOrder\t= MSBFirst\n"
               "\tCoordinateSpace Begin\n\t\tDatum\t= \"WGS84\"\n\t\tProjection\t= \"GEODETIC\"\n"
               "\t\tCoordinateType\t= LATLONG\n\tCoordinateSpace End\n\tRasterInfo Begin\n"
               "\t\tCellType\t= Signed16BitInteger\n\t\tNrOfLines\t= "
            << kEhdrH << "\n\t\tNrOfCellsPerLine\t= " << kEhdrW
            << "\n\t\tNullCellValue\t= -9999\n\t\tCellInfo Begin\n\t\t\tXdimension\t= 0.000833333333333333\n"
               "\t\t\tYdimension\t= 0.000833333333333333\n\t\tCellInfo End\n\t\tNrOfBands\t= 1\n"
               "\t\tRegistrationCoord Begin\n\t\t\tLongitude\t= 5:0:0\n\t\t\tLatitude\t= 53:0:0\n"
               "\t\tRegistrationCoord End\n\tRasterInfo End\nDatasetHeader End\n";
    }

    void WriteDted() {
        // Three header blocks of 80, 648 and 2700 bytes, at offsets 0, 80 and 728, blank where
        // nothing is put.
        std::string bytes(3428, ' ');
        // Replaces as many characters as it writes, so the length stays 3428 and later offsets
        // remain right. The text must fit before the end.
        auto put = [&](size_t at, const std::string& text) { bytes.replace(at, text.size(), text); };
        put(0, "UHL1");
        put(4, "0050000E");
        put(12, "0520000N");
        // The spacing is in tenths of an arc second: 10 is one second, so a degree has 3600 steps
        // and 3601 posts.
        put(20, "0010");
        put(24, "0010");
        // Two four-digit fields side by side, giving 36013601. A side with fewer or more digits
        // would need padding or would shift the second field.
        put(47, std::to_string(kDtedSide) + std::to_string(kDtedSide));
        put(80, "DSI");
        put(139, "DTED1");
        put(221, "MSL");
        put(224, "WGS84");
        put(728, "ACC");
        // DTED stores columns, not rows: one record per x, with its posts running from south to
        // north. A record is 8 + 7202 + 4 = 7214 bytes.
        for (int x = 0; x < kDtedSide; ++x) {
            std::string record(8, '\0');
            record[0] = char(0xAA);
            for (int p = 0; p < kDtedSide; ++p) {
                const int v = Height(x, p);
                // DTED uses a sign bit with a magnitude, not two's complement: -200 becomes
                // 0x80C8, where EHdr has 0xFF38.
                PutBE16(record, v < 0 ? uint16_t(0x8000 | -v) : uint16_t(v));
            }
            uint32_t sum = 0;
            // The sum covers the 8-byte prefix and the samples. Bytes are taken as unsigned,
            // otherwise those from 0x80 up would count as negative. The checksum is appended after
            // the loop, so it is not part of its own sum.
            for (unsigned char c : record)
                sum += c;
            for (int s = 24; s >= 0; s -= 8)
                record += char(sum >> s & 0xFF);
            bytes += record;
        }
        std::ofstream(Path("c.dt1"), std::ios::binary) << bytes;
    }
};

// The files are written on the first call, which both benchmark functions make before their timed
// loop.
const Files& TheFiles() {
    static Files files;
    return files;
}

void Ours(benchmark::State& state, const char* name, int w, int h, bool window) {
    const StrW path(TheFiles().Path(name).c_str());
    std::vector<int16_t> samples(size_t(w) * h);
    std::vector<uint8_t> masks(samples.size());
    for (auto _ : state) {
        // One error variable serves the constructor and the read, and is tested once after both.
        int32_t error = 0;
        CGridFile file(path, 0, &error);
        // A centred window with exclusive right and bottom edges: 512 of 6000 columns gives 2744
        // to 3256, 512 of 4000 rows gives 1744 to 2256. It is computed from the opened file's
        // size, so w and h must not exceed that. Whole reads pass null instead.
        const SGridRect rect{(file.cols - w) / 2, (file.rows - h) / 2, (file.cols + w) / 2, (file.rows + h) / 2};
        file.ReadData(samples.data(), masks.data(), window ? &rect : nullptr, &error);
        if (error != 0) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(samples.data());
    }
    // Sample bytes alone are counted; the masks are left out, so both sides report the same
    // amount.
    state.SetBytesProcessed(int64_t(state.iterations()) * w * h * 2);
}

void Gdal(benchmark::State& state, const char* name, int w, int h, bool window) {
    const std::string path = TheFiles().Path(name);
    std::vector<int16_t> samples(size_t(w) * h);
    for (auto _ : state) {
        GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
        if (!ds) {
            state.SkipWithError("GDAL cannot open the file");
            break;
        }
        GDALRasterBandH band = GDALGetRasterBand(ds, 1);
        const int cols = GDALGetRasterXSize(ds), rows = GDALGetRasterYSize(ds);
        const int x0 = window ? (cols - w) / 2 : 0, y0 = window ? (rows - h) / 2 : 0;
        const CPLErr status = GDALRasterIO(band, GF_Read, x0, y0, w, h, samples.data(), w, h, GDT_Int16, 0, 0);
        // GDAL's masks are its no-data comparison; asked for, as ours are made on every read.
        int hasNoData = 0;
        benchmark::DoNotOptimize(GDALGetRasterNoDataValue(band, &hasNoData));
        // Closed before the status is tested, so a failed read does not leave the dataset open.
        GDALClose(ds);
        if (status != CE_None) {
            state.SkipWithError("GDAL read failed");
            break;
        }
        benchmark::DoNotOptimize(samples.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * w * h * 2);
}

BENCHMARK_CAPTURE(Ours, DtedWhole, "c.dt1", kDtedSide, kDtedSide, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Gdal, DtedWhole, "c.dt1", kDtedSide, kDtedSide, false)->Unit(benchmark::kMillisecond);
// Ours opens the EHdr header, while GDAL's driver wants the data file and finds the header beside
// it; both reach the same samples.
BENCHMARK_CAPTURE(Ours, EhdrWhole, "e.hdr", kEhdrW, kEhdrH, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Gdal, EhdrWhole, "e.bil", kEhdrW, kEhdrH, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, ErsWhole, "r.ers", kEhdrW, kEhdrH, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Gdal, ErsWhole, "r.ers", kEhdrW, kEhdrH, false)->Unit(benchmark::kMillisecond);
// The window holds 524,288 bytes of the raster's 48,000,000, hence the finer time unit.
BENCHMARK_CAPTURE(Ours, EhdrWindow512, "e.hdr", kWindow, kWindow, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Gdal, EhdrWindow512, "e.bil", kWindow, kWindow, true)->Unit(benchmark::kMicrosecond);

} // namespace
