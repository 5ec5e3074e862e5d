// What the session bus tells of the file playing besides its length: its title and artist from
// its tags, and its address. User-interface thread only (the tags are read from the file).
#pragma once

#include <QByteArray>
#include <QString>

namespace tb {

struct TrackTags {
    QString title;  // the file name when the file names no title
    QString artist; // empty when the file names none
};

// MPEG audio: the ID3v2 tag at the start (any version the decoder reads), then the ID3v1 tag
// for what that leaves empty. WAV: the title (INAM) and artist
// (IART) of the LIST/INFO chunk. A file that cannot be read has its file name as the title.
TrackTags ReadTrackTags(const QString &path, bool waveFile);

// Text of a tag field as stored: UTF-8 when its bytes are valid UTF-8 (as most programs write
// them today), else Latin-1 (as the formats define them).
QString TagText(const QByteArray &bytes);

// The file:// address of a full path, made from the path's own bytes: every byte but the
// unreserved characters and "/" is percent-encoded, so a name that is not UTF-8 keeps its bytes.
QString FileUrl(const QString &path);

} // namespace tb
