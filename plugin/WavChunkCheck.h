#pragma once
// A guard in front of the framework's WAV reader, for impulse-response files.
//
// When it opens a WAV file, that reader copies several metadata chunks (bext, smpl, inst,
// cue and others) into memory it sizes by the length each chunk claims, before reading a
// byte of them. A damaged or hostile file a few hundred bytes long whose inst chunk
// claims four gigabytes makes it ask for four gigabytes; where memory is not promised
// lazily that allocation fails and the reader writes into nothing. A metadata chunk of a
// real file lies wholly inside it; only the sound data of a recording that was cut off
// may claim more than is there, and the reader copes with that. This walks the chunks
// and tells whether they fit, so that such a file is refused before the reader sees it.

#include <juce_core/juce_core.h>

/// False for a RIFF or RF64 WAVE stream with a chunk other than the sound data that
/// claims more bytes than the stream holds after the chunk's header (chunks after a
/// sound data chunk that is cut short are never reached); true for every other stream. Reads from the start of the stream and leaves its position anywhere.
bool wavChunksFit(juce::InputStream& stream);
