// Reading a whole regular file: its exact bytes whatever size it has or says it has, and the
// limit on how much is read.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

#include "file.h"
#include "supporto.h"

namespace {

std::string bytesVari(size_t n) {
    std::string t(n, '\0');
    for (size_t i = 0; i < n; ++i) t[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return t;
}

TEST(LetturaFile, EveryByteOfAnySizeAndTheLimitToTheByte) {
    Prova::CartellaTemporanea tmp;
    // empty, tiny, around the steps of the reads, and larger than many of them
    for (size_t n : {size_t{0}, size_t{1}, size_t{4095}, size_t{4096}, size_t{4097}, size_t{65536},
                     size_t{65537}, size_t{1000003}}) {
        const std::string testo = bytesVari(n);
        const std::string p = tmp / ("f" + std::to_string(n));
        Prova::scriviFile(p, testo);
        EXPECT_EQ(File::leggiRegolare(p), testo) << n;
        EXPECT_EQ(File::leggiRegolare(p, n), testo) << n; // exactly at the limit: read
        if (n == 0) continue;
        int errore = 0;
        EXPECT_FALSE(File::leggiRegolare(p, n - 1, &errore)) << n; // one byte over: refused
        EXPECT_EQ(errore, EFBIG) << n;
    }
}

TEST(LetturaFile, AFileThatGivesNoSizeIsReadToItsEndAndLimitedAllTheSame) {
    // /proc files say they hold nothing: they are read in steps until the end.
    std::ifstream f("/proc/version", std::ios::binary);
    const std::string atteso((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(atteso.empty());
    EXPECT_EQ(File::leggiRegolare("/proc/version"), atteso);
    EXPECT_EQ(File::leggiRegolare("/proc/version", atteso.size()), atteso);
    int errore = 0;
    EXPECT_FALSE(File::leggiRegolare("/proc/version", atteso.size() - 1, &errore));
    EXPECT_EQ(errore, EFBIG);
}

} // namespace
