// Tuning files on the processor: a Scala scale with an optional keyboard mapping, read on
// the message thread, checked, made into a fixed-size table and handed to the audio
// thread. Their texts are kept so that a saved state sounds the same on a machine without
// the files. A file that cannot be used leaves the tuning that plays as it was.

#include "processor/DulvaneSingleProcessor.h"

#include "tuning/KeyboardMapping.h"
#include "tuning/ScalaScale.h"
#include "tuning/TuningFile.h"

namespace {

juce::String fileNameOf(const juce::String& path)
{
    return path.fromLastOccurrenceOf("/", false, false).fromLastOccurrenceOf("\\", false, false);
}

// The largest tuning file read: far beyond any real scale or mapping.
constexpr juce::int64 largestTuningFile = 1 << 20;

}  // namespace

bool DulvaneSingleProcessor::readTuningText(const juce::File& file, juce::String& text, juce::String& error)
{
    if (!file.existsAsFile()) {
        error = file.getFileName() + ": the file does not exist";
        return false;
    }
    if (file.getSize() > largestTuningFile) {
        error = file.getFileName() + ": the file is too large for a tuning file";
        return false;
    }
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes)) {
        error = file.getFileName() + ": the file cannot be read";
        return false;
    }
    text = juce::String::fromUTF8(static_cast<const char*>(bytes.getData()), static_cast<int>(bytes.getSize()));
    return true;
}

bool DulvaneSingleProcessor::loadTuningFile(const juce::File& scale, const juce::File& mapping, juce::String& error)
{
    juce::String scaleText, mappingText;
    if (!readTuningText(scale, scaleText, error))
        return false;
    const bool hasMapping = mapping != juce::File();
    if (hasMapping && !readTuningText(mapping, mappingText, error))
        return false;
    return setTuningFileText(scale.getFullPathName(), scaleText, hasMapping ? mapping.getFullPathName() : juce::String(),
                             mappingText, error);
}

bool DulvaneSingleProcessor::setTuningFileText(const juce::String& scalePath, const juce::String& scaleText,
                                               const juce::String& mappingPath, const juce::String& mappingText,
                                               juce::String& error)
{
    const std::string scaleName = fileNameOf(scalePath).toStdString();
    const std::string mappingName = fileNameOf(mappingPath).toStdString();
    std::string message;
    cbx::ScalaScale scale;
    if (!cbx::readScalaScale(scaleText.toStdString(), scaleName, scale, message)) {
        error = juce::String::fromUTF8(message.c_str());
        return false;
    }
    cbx::KeyboardMapping mapping;
    const bool hasMapping = mappingPath.isNotEmpty();
    if (hasMapping && !cbx::readKeyboardMapping(mappingText.toStdString(), mappingName, mapping, message)) {
        error = juce::String::fromUTF8(message.c_str());
        return false;
    }
    cbx::TuningFileTable table;
    if (!cbx::makeTuningFileTable(scale, hasMapping ? &mapping : nullptr, mappingName, table, message)) {
        error = juce::String::fromUTF8(message.c_str());
        return false;
    }

    const juce::ScopedLock loaderIsIdle(loaderLock);
    tuningScalePath = scalePath;
    tuningScaleText = scaleText;
    tuningMappingPath = hasMapping ? mappingPath : juce::String();
    tuningMappingText = hasMapping ? mappingText : juce::String();
    pendingTuningFile.post(table);
    return true;
}

bool DulvaneSingleProcessor::loadTuningMapping(const juce::File& mapping, juce::String& error)
{
    juce::String scalePath, scaleText;
    {
        const juce::ScopedLock loaderIsIdle(loaderLock);
        scalePath = tuningScalePath;
        scaleText = tuningScaleText;
    }
    if (scalePath.isEmpty()) {
        error = mapping.getFileName() + ": a keyboard mapping maps the keys onto a scale; choose the scale (.scl) first";
        return false;
    }
    juce::String mappingText;
    if (!readTuningText(mapping, mappingText, error))
        return false;
    return setTuningFileText(scalePath, scaleText, mapping.getFullPathName(), mappingText, error);
}

void DulvaneSingleProcessor::clearTuningFile()
{
    const juce::ScopedLock loaderIsIdle(loaderLock);
    if (tuningScalePath.isEmpty())
        return;
    tuningScalePath = tuningScaleText = tuningMappingPath = tuningMappingText = {};
    pendingTuningFile.post(cbx::TuningFileTable{});
}

juce::String DulvaneSingleProcessor::tuningFileName() const
{
    const juce::ScopedLock loaderIsIdle(loaderLock);
    if (tuningScalePath.isEmpty())
        return {};
    auto name = fileNameOf(tuningScalePath);
    if (tuningMappingPath.isNotEmpty())
        name << " + " << fileNameOf(tuningMappingPath);
    return name;
}

bool DulvaneSingleProcessor::tuningFileIsMapped() const
{
    const juce::ScopedLock loaderIsIdle(loaderLock);
    return tuningMappingPath.isNotEmpty();
}
