/*
 * Declares one body per fuzz target. Each body takes the raw fuzzer input, checks its guarantees
 * while running the code under test, and returns a short account of what the input led to.
 */
#pragma once
// Bodies of the targets, registered in registry.cpp.

#include <cstdint>
#include <span>
#include <string>

namespace kestrel::fuzz {

std::string ArchiveTarget(std::span<const uint8_t> data);
std::string RleTarget(std::span<const uint8_t> data);
std::string LzhTarget(std::span<const uint8_t> data);
std::string Lh5Target(std::span<const uint8_t> data);
std::string Lh5TableTarget(std::span<const uint8_t> data);
std::string ModListTarget(std::span<const uint8_t> data);
std::string IndexTarget(std::span<const uint8_t> data);
std::string RunTarget(std::span<const uint8_t> data);
std::string RoundTripTarget(std::span<const uint8_t> data);

}  // namespace kestrel::fuzz
