#pragma once
// A guard in front of the framework's WAV and AIFF readers, for impulse-response files.
//
// When they open a file, those readers copy several metadata chunks (WAV: bext, smpl,
// inst, cue and others; AIFF: INST and others) into memory they size by the length each
// chunk claims, before reading a byte of them. A damaged or hostile file a few hundred
// bytes long whose instrument chunk claims three or four gigabytes makes them ask for
// that much; where memory is not promised lazily the allocation fails and the reader
// writes into nothing. A metadata chunk of a real file lies wholly inside it; only the
// sound data of a recording that was cut off may claim more than is there, and the
// readers cope with that. This walks the chunks and tells whether they fit, so that
// such a file is refused before a reader sees it.

#include <juce_core/juce_core.h>

/// False for a RIFF or RF64 WAVE stream, or an AIFF or AIFC stream, with a chunk other
/// than the sound data (WAV data, AIFF SSND) that claims more bytes than the stream
/// holds after the chunk's header (chunks after sound data that is cut short are never
/// reached); true for every other stream. Reads from the start of the stream and leaves
/// its position anywhere.
bool chunkLengthsFit(juce::InputStream& stream);
