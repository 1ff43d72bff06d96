#pragma once
// The FNV-1a hash of a file's bytes: how the default-render checks pin a whole rendered
// WAV file to the bytes an earlier build wrote.

#include <juce_core/juce_core.h>

#include <cstdint>

inline std::uint64_t fnv1a(const juce::MemoryBlock& bytes)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < bytes.getSize(); ++i) {
        hash ^= static_cast<std::uint8_t>(bytes[i]);
        hash *= 1099511628211ull;
    }
    return hash;
}
