#include "audioinfo/ID3Tags.h"

#include "audioinfo/ProbeStream.h"

namespace tb {

namespace {

constexpr int TitleOffset = 3;
constexpr int ArtistOffset = 33;
constexpr int FieldLength = 30;

// A text field ends at the first NUL; trailing blanks and control characters go, leading ones
// stay. ID3v1 text is single-byte Latin-1.
QString FieldText(const uint8_t *field)
{
    int end = 0;
    while (end < FieldLength && field[end] != 0)
        ++end;
    while (end > 0 && field[end - 1] <= 32)
        --end;
    return QString::fromLatin1(reinterpret_cast<const char *>(field), end);
}

} // namespace

void TID3v1Tag::LoadFromStream(ProbeStream &stream, int64_t count)
{
    if (count < BlockSize) {
        Found = false;
        return;
    }
    uint8_t block[BlockSize];
    stream.seek(stream.position() + count - BlockSize);
    stream.readExactly(block, BlockSize);
    LoadFromBuffer(block, BlockSize);
}

void TID3v1Tag::LoadFromBuffer(const uint8_t *buffer, int64_t length)
{
    Found = false;
    if (length < BlockSize)
        return;
    if (buffer[0] != 'T' || buffer[1] != 'A' || buffer[2] != 'G')
        return;
    Found = true;
    Title = FieldText(buffer + TitleOffset);
    Artist = FieldText(buffer + ArtistOffset);
}

} // namespace tb
