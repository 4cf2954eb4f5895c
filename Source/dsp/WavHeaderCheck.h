#pragma once

#include <cstddef>

/** Structural check of an in-memory RIFF/WAVE file: a RIFF/WAVE header, chunks
    that fit inside the data, a usable "fmt " chunk (integer PCM or float, one or
    two channels, 8 to 384 kHz, 16/24/32 bits) and a non-empty "data" chunk.
    The audio itself is not decoded. Safe for any pointer/size pair, including
    null with a size of 0. */
bool isUsableWavHeader (const void* data, std::size_t size) noexcept;
