#pragma once
// A guard in front of the framework's AIFF reader, for impulse-response files.
//
// When it opens an AIFF or AIFC file, that reader collects the markers (MARK chunks) and
// comments (COMT chunks) as metadata. It trusts each chunk's 16-bit record count and reads
// that many records whatever the chunk's length says, storing several texts per record;
// a damaged or hostile file made of short chunks that each claim 65,535 records keeps it
// busy for minutes. A marker or comment record takes at least 8 bytes, so in a sound file
// every count fits its chunk. This walks the file's chunks and tells whether they do, so
// that such a file is refused before the reader sees it. Byte counts throughout.

#include <juce_core/juce_core.h>

/// False for an AIFF or AIFC stream with a MARK or COMT chunk that claims more records
/// than it can hold (in its length, and in the bytes of the stream that are really
/// there); true for every other stream. Reads from the start of the
/// stream and leaves its position anywhere.
bool aiffRecordCountsFit(juce::InputStream& stream);
