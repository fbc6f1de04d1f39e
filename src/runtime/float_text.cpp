#include "runtime/float_text.h"

#include <array>
#include <bit>
#include <cstdint>

namespace rt {

namespace {

// Unsigned integers up to 1,280 bits, enough for every double scaled by a power of ten in the
// digit loop below (at most about 1,140 bits, for the smallest subnormal).
class Big {
public:
  explicit Big(std::uint64_t v) {
    words_[0] = static_cast<std::uint32_t>(v);
    words_[1] = static_cast<std::uint32_t>(v >> 32);
    size_ = words_[1] ? 2 : words_[0] ? 1 : 0;
  }

  void ShiftLeft(int bits) {
    const int whole = bits / 32;
    const int part = bits % 32;
    if (size_ == 0)
      return;
    if (part) {
      std::uint32_t carry = 0;
      for (int i = 0; i < size_; ++i) {
        const std::uint32_t w = words_[At(i)];
        words_[At(i)] = w << part | carry;
        carry = w >> (32 - part);
      }
      if (carry)
        words_[At(size_++)] = carry;
    }
    if (whole) {
      for (int i = size_ - 1; i >= 0; --i)
        words_[At(i + whole)] = words_[At(i)];
      for (int i = 0; i < whole; ++i)
        words_[At(i)] = 0;
      size_ += whole;
    }
  }

  void Multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < size_; ++i) {
      const std::uint64_t product = std::uint64_t{words_[At(i)]} * factor + carry;
      words_[At(i)] = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry)
      words_[At(size_++)] = static_cast<std::uint32_t>(carry);
  }

  void MultiplyByPowerOfTen(int exponent) {
    for (; exponent >= 9; exponent -= 9)
      Multiply(1000000000);
    for (; exponent > 0; --exponent)
      Multiply(10);
  }

  void Add(const Big& other) {
    std::uint64_t carry = 0;
    const int n = size_ > other.size_ ? size_ : other.size_;
    for (int i = 0; i < n; ++i) {
      const std::uint64_t sum = std::uint64_t{Word(i)} + other.Word(i) + carry;
      words_[At(i)] = static_cast<std::uint32_t>(sum);
      carry = sum >> 32;
    }
    size_ = n;
    if (carry)
      words_[At(size_++)] = static_cast<std::uint32_t>(carry);
  }

  // Requires *this >= other.
  void Subtract(const Big& other) {
    std::int64_t borrow = 0;
    for (int i = 0; i < size_; ++i) {
      const std::int64_t difference = std::int64_t{words_[At(i)]} - other.Word(i) - borrow;
      borrow = difference < 0;
      words_[At(i)] = static_cast<std::uint32_t>(difference + (borrow << 32));
    }
    while (size_ > 0 && words_[At(size_ - 1)] == 0)
      --size_;
  }

  friend int Compare(const Big& a, const Big& b) {
    if (a.size_ != b.size_)
      return a.size_ < b.size_ ? -1 : 1;
    for (int i = a.size_ - 1; i >= 0; --i) {
      if (a.Word(i) != b.Word(i))
        return a.Word(i) < b.Word(i) ? -1 : 1;
    }
    return 0;
  }

private:
  static constexpr int kWords = 40;

  static std::size_t At(int i) { return static_cast<std::size_t>(i); }
  std::uint32_t Word(int i) const { return i < size_ ? words_[At(i)] : 0; }

  std::array<std::uint32_t, kWords> words_{};
  int size_ = 0;
};

Big Sum(Big a, const Big& b) {
  a.Add(b);
  return a;
}

struct Decimal {
  std::array<char, 17> digits{};
  int count = 0;
  int exponent = 0; // of the first digit: digits d.ddd times 10^exponent
};

// The shortest digits inside the interval of the values that read back as f times 2^e (round
// to nearest, ties to even), the nearest of them to it when there are two: free-format digit
// generation with exact integers (Steele and White; Burger and Dybvig), with r/s the value
// and mMinus/s, mPlus/s the distances to the interval's ends, the gaps halved.
Decimal ShortestDigits(std::uint64_t f, int e, bool unequalGaps) {
  const bool inclusive = f % 2 == 0;
  Big r(f);
  Big s(1);
  Big mPlus(1);
  Big mMinus(1);
  // Below a power of two the gap to the next lower double is half the gap above.
  const int shift = unequalGaps ? 2 : 1;
  if (e >= 0) {
    r.ShiftLeft(e + shift);
    mPlus.ShiftLeft(e + shift - 1);
    mMinus.ShiftLeft(e);
    s.ShiftLeft(shift);
  } else {
    r.ShiftLeft(shift);
    mPlus.ShiftLeft(shift - 1);
    s.ShiftLeft(-e + shift);
  }
  // k: the smallest power of ten above the interval; estimated from below, then raised.
  const int log2 = e + 63 - std::countl_zero(f);
  const double estimate = log2 * 0.30102999566398120 - 1e-6;
  int k = static_cast<int>(estimate);
  if (k < estimate)
    ++k;
  if (k >= 0) {
    s.MultiplyByPowerOfTen(k);
  } else {
    r.MultiplyByPowerOfTen(-k);
    mPlus.MultiplyByPowerOfTen(-k);
    mMinus.MultiplyByPowerOfTen(-k);
  }
  for (;;) {
    const int c = Compare(Sum(r, mPlus), s);
    if (c < 0 || (c == 0 && !inclusive))
      break;
    s.Multiply(10);
    ++k;
  }

  Decimal out;
  out.exponent = k - 1;
  for (;;) {
    r.Multiply(10);
    mPlus.Multiply(10);
    mMinus.Multiply(10);
    int digit = 0;
    while (Compare(r, s) >= 0) {
      r.Subtract(s);
      ++digit;
    }
    const int low = Compare(r, mMinus);
    const int high = Compare(Sum(r, mPlus), s);
    const bool lowEnd = low < 0 || (low == 0 && inclusive);
    const bool highEnd = high > 0 || (high == 0 && inclusive);
    if (lowEnd || highEnd) {
      if (lowEnd && highEnd) {
        Big twice = r;
        twice.ShiftLeft(1);
        const int half = Compare(twice, s);
        if (half > 0 || (half == 0 && digit % 2 == 1))
          ++digit;
      } else if (highEnd) {
        ++digit;
      }
      out.digits[static_cast<std::size_t>(out.count++)] = static_cast<char>('0' + digit);
      return out;
    }
    out.digits[static_cast<std::size_t>(out.count++)] = static_cast<char>('0' + digit);
  }
}

// Enough for the exact integers written in fixed notation (below 2^74).
__extension__ typedef unsigned __int128 Wide;

void AppendUnsigned(std::string& text, Wide value) {
  std::array<char, 40> buffer{};
  std::size_t at = buffer.size();
  do {
    buffer[--at] = static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value != 0);
  text.append(buffer.data() + at, buffer.size() - at);
}

} // namespace

std::string ShortestText(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  std::string text = bits >> 63 ? "-" : "";
  const int biased = static_cast<int>(bits >> 52 & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0x7FF)
    return text + (fraction ? "nan" : "inf");
  if (biased == 0 && fraction == 0)
    return text + "0";
  const std::uint64_t f = biased ? fraction | std::uint64_t{1} << 52 : fraction;
  const int e = biased ? biased - 1075 : -1074;
  const Decimal d = ShortestDigits(f, e, fraction == 0 && biased > 1);

  const int n = d.count;
  const int x = d.exponent;
  const int scientificLength = n + (n > 1) + 2 + (x >= 100 || x <= -100 ? 3 : 2);
  const int fixedLength = x >= n - 1 ? x + 1 : x >= 0 ? n + 1 : n + 1 - x;
  const auto digits = [&](int from, int to) {
    text.append(d.digits.data() + from, static_cast<std::size_t>(to - from));
  };
  if (fixedLength > scientificLength) {
    digits(0, 1);
    if (n > 1) {
      text += '.';
      digits(1, n);
    }
    text += x < 0 ? "e-" : "e+";
    const int magnitude = x < 0 ? -x : x;
    if (magnitude < 10)
      text += '0';
    AppendUnsigned(text, static_cast<unsigned>(magnitude));
  } else if (x >= n - 1) {
    // An integer (a double with a fraction needs a digit below its units): its exact value.
    AppendUnsigned(text, e >= 0 ? Wide{f} << e : Wide{f >> -e});
  } else if (x >= 0) {
    digits(0, x + 1);
    text += '.';
    digits(x + 1, n);
  } else {
    text += "0.";
    text.append(static_cast<std::size_t>(-x - 1), '0');
    digits(0, n);
  }
  return text;
}

} // namespace rt
