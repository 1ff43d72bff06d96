#pragma once
// The processor's saved state on the wire: the parameter tree (type "STATE", one "PARAM"
// child per parameter with its "id" and its "value" in the parameter's own units) with
// the two file paths "instrumentPath" and "irFile" (and a library instrument's
// "instrumentName") on its root, written as one line of
// XML and wrapped in the framework's binary XML form: the bytes "VC2!", a 32-bit
// little-endian count of the text's bytes, the UTF-8 text and one zero byte.
//
// A host (or the standalone application's settings file) hands the block back, and it
// may have been damaged or made by something else. Reading therefore accepts only that
// form, and only a complete document: the framework's XML reader takes a document cut
// off inside its root element as a valid element, which would reset every parameter.
// It also refuses what would hurt the application: text nested deeper than a saved state
// ever is (the framework's XML reader and tree are recursive, so a deep enough nest
// would overflow the stack), a document type declaration (whose entities the reader
// would expand without bound) and a processing instruction from the root element on
// (inside an element and followed by text, it sends the reader round in an endless loop;
// a written state escapes every '<' after its declaration), bytes that are not UTF-8
// (on which the reader runs past the end of the text), and, once read, a value with a
// number's exponent longer than any float needs (the framework's number reader adds up
// its digits in an int and overflows).

#include <juce_audio_processors/juce_audio_processors.h>

namespace savedState {

inline constexpr const char* instrumentPathKey = "instrumentPath";
inline constexpr const char* irFileKey = "irFile";
// A library instrument by its name, written only while one plays: a state without one
// stays as it always was, and the name finds the instrument on any installation.
inline constexpr const char* instrumentNameKey = "instrumentName";
// The tuning file, written only while one is loaded: the paths, and the texts so that the
// state sounds the same where the files are missing.
inline constexpr const char* tuningScalePathKey = "tuningScalePath";
inline constexpr const char* tuningScaleTextKey = "tuningScaleText";
inline constexpr const char* tuningMappingPathKey = "tuningMappingPath";
inline constexpr const char* tuningMappingTextKey = "tuningMappingText";

/// Every property of the root that holds a file's path: a plug-in format whose hosts move
/// sessions between machines (LV2's state) stores these apart, in the host's own form.
inline constexpr const char* pathKeys[] = {instrumentPathKey, irFileKey, tuningScalePathKey, tuningMappingPathKey};

/// Deepest element nesting a state may have; a real one has two levels.
inline constexpr int deepestNesting = 32;

/// Most digits a number's exponent may have: a float needs two, a double three.
inline constexpr int longestExponent = 4;

/// The tree stored in a block, or an invalid tree when the block is not a saved state:
/// too short, wrong magic, a count of zero or with its top bit set, text that
/// `isRefusedText` refuses or the XML reader cannot read, or a "value" that reads as a
/// number with an exponent of more than `longestExponent` digits (the framework's number
/// reader overflows on a long one). A count larger than the block is cut to the
/// block. The element's name is not checked.
juce::ValueTree read(const void* data, int sizeInBytes);

/// Whether XML text of `length` bytes is one that `read` refuses before parsing it: not
/// exactly one root element that opens and closes, a tag, comment or declaration left
/// unfinished, elements nested deeper than `deepestNesting`, a "<!" that opens neither
/// a comment nor a CDATA section, a "<?" anywhere from the root element on, a numeric
/// character reference longer than any character needs, or bytes that are not UTF-8. A
/// zero byte ends the text, as it ends it for the reader.
bool isRefusedText(const char* text, size_t length) noexcept;

/// Replaces every "value" of `state` that is not a finite number (it would reach the
/// audio as NaN or infinity) with the present value of the parameter its "id" names.
void keepPresentValuesForNonNumbers(juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters);

/// A state saved before a parameter existed holds no child for it, and the framework would
/// leave such a parameter at its present value. The parameters added after the first
/// sixteen (the fine tuning) get a child with their default instead, so that an old state
/// sounds as it did when it was saved.
void addDefaultsOfLaterParameters(juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters);

}  // namespace savedState
