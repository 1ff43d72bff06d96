#pragma once
// The four rooms that the convolution reverb can play without an impulse-response
// file, generated in code: a stereo impulse response of filtered noise whose three bands
// (below about 300 Hz, 300 Hz .. 3 kHz, above about 3 kHz) each fall by 60 dB over the
// room's decay time for that band, rising from silence after the room's initial gap with
// a 6 ms time constant, plus a handful of discrete early reflections scattered over the
// room's reflection spread.
//
// Generation is deterministic: each channel draws from its own 32-bit xorshift generator
// whose seed depends on the room index only, so the same room at the same rate always
// gives the same samples, and the two channels differ. It runs on the message thread
// (the longest room is about 353,000 samples per channel at 48 kHz), never on the audio
// thread. The result is plain sample memory that the processor hands to the convolution.
//
// Units: decay times in seconds, gap and spread in milliseconds, rate in Hz.

#include <array>
#include <vector>

struct RoomDefinition {
    const char* name;        // also the room's choice text
    float lowTime;           // 60 dB decay time below about 300 Hz, seconds
    float midTime;           // 60 dB decay time from 300 Hz to 3 kHz, seconds
    float highTime;          // 60 dB decay time above about 3 kHz, seconds
    float gapMs;             // silence before the response starts
    float spreadMs;          // time over which the early reflections are scattered
    int reflections;         // number of early reflections
    float reflectionLevel;   // peak amplitude of an early reflection
};

inline constexpr int generatedRoomCount = 4;

/// The generated rooms in the order of the room choice.
inline constexpr std::array<RoomDefinition, generatedRoomCount> generatedRooms{{
    {"Velmora cathedral nave", 7.0f, 5.2f, 2.6f, 32.0f, 140.0f, 14, 0.55f},
    {"Beguinage chapel", 2.6f, 2.0f, 1.1f, 11.0f, 60.0f, 11, 0.7f},
    {"Guild hall", 1.7f, 1.3f, 0.7f, 7.0f, 40.0f, 10, 0.8f},
    {"Panelled chamber", 0.75f, 0.55f, 0.32f, 3.0f, 20.0f, 9, 0.9f},
}};

/// A generated stereo impulse response: two channels of equal length at `sampleRate`.
struct RoomResponse {
    double sampleRate = 0.0;
    std::array<std::vector<float>, 2> channels;

    int numSamples() const noexcept { return static_cast<int>(channels[0].size()); }
};

/// The impulse response of room `room` (clamped to 0 .. 3) at `sampleRate`. Its length is
/// 1.05 times the room's longest decay time, at most 8 s. A rate that is not positive
/// gives an empty response.
RoomResponse makeRoomResponse(int room, double sampleRate);
