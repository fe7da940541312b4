#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace morvane::test {

// Runs the cue sheet reader over `size` arbitrary bytes taken as a sheet,
// then lays out what it read over files of a few lengths, and checks what
// must hold for any input: a refusal names a line the sheet has (or none);
// a sheet read has tracks whose numbers rise, each with an INDEX 01, in
// files it lists; and the album laid out over its files gives every frame of
// them once, in order, or refuses an INDEX past a file's end. Returns ""
// when all holds, else the rule that broke.
std::string probeCueSheetReader(const uint8_t* data, size_t size);

}  // namespace morvane::test
