// The runtime's hot paths on the texts and figures a user actually types, beside the
// standard library's conversion as the yardstick.

#include "runtime/extended.h"
#include "runtime/int_text.h"

#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace {

// What the two fields typically hold: pole counts, port numbers, a padded and a hex entry.
constexpr std::array<std::string_view, 8> kFieldTexts = {"2",   "7",     "12", "007",
                                                         "250", "65535", " 7", "$C"};
constexpr std::array<std::string_view, 6> kDecimalTexts = {"2", "7", "12", "007", "250", "65535"};

void BM_StrToInt(benchmark::State& state) {
  for (auto _ : state)
    for (std::string_view text : kFieldTexts) {
      benchmark::DoNotOptimize(text);
      benchmark::DoNotOptimize(rt::StrToInt(text));
    }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kFieldTexts.size()));
}
BENCHMARK(BM_StrToInt);

void BM_StrToIntDecimal(benchmark::State& state) {
  for (auto _ : state)
    for (std::string_view text : kDecimalTexts) {
      benchmark::DoNotOptimize(text);
      benchmark::DoNotOptimize(rt::StrToInt(text));
    }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kDecimalTexts.size()));
}
BENCHMARK(BM_StrToIntDecimal);

void BM_FromCharsDecimal(benchmark::State& state) {
  for (auto _ : state)
    for (std::string_view text : kDecimalTexts) {
      benchmark::DoNotOptimize(text);
      std::int32_t value = 0;
      benchmark::DoNotOptimize(std::from_chars(text.data(), text.data() + text.size(), value));
      benchmark::DoNotOptimize(value);
    }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kDecimalTexts.size()));
}
BENCHMARK(BM_FromCharsDecimal);

struct Operands {
  std::int32_t speed;
  std::int32_t poleCount;
};

// Rated speeds and pole counts of common machines, and the extremes the fields allow.
constexpr std::array<Operands, 6> kOperands = {
    {{1500, 4}, {3000, 2}, {750, 8}, {1, 1}, {65535, 250}, {2147483647, -2147483647 - 1}}};

void BM_RoundedFrequency(benchmark::State& state) {
  for (auto _ : state)
    for (Operands operands : kOperands) {
      benchmark::DoNotOptimize(operands);
      benchmark::DoNotOptimize(rt::RoundedFrequency(operands.speed, operands.poleCount));
    }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kOperands.size()));
}
BENCHMARK(BM_RoundedFrequency);

} // namespace

BENCHMARK_MAIN();
