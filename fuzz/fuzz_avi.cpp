// The AVI movie reader: any bytes give a movie whose frames all have its
// size and whose colour table has at most 256 entries, or a message.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "platform/AviReader.h"

#include <string>

GY_FUZZ_TARGET(fuzz_avi)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    AviMovie movie;
    std::string message;
    if (!ParseAviMovie(bytes, movie, message)) {
        gyfuzz::Note("avi refused");
        GYFUZZ_CHECK(!message.empty());
        GYFUZZ_CHECK(movie.frames.empty());
        return 0;
    }
    gyfuzz::Note("avi read");
    GYFUZZ_CHECK(movie.width > 0 && movie.height > 0 && !movie.frames.empty());
    GYFUZZ_CHECK(movie.colors.size() <= 256);
    for (const auto& f : movie.frames)
        GYFUZZ_CHECK(f.size() == static_cast<std::size_t>(movie.width) * static_cast<std::size_t>(movie.height));
    return 0;
}
