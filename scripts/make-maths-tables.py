#!/usr/bin/env python3
"""Prints the constant tables of dsp/Maths.h (C++ hex-float literals) to standard output.

Uses exact integer and decimal arithmetic only, so the tables do not depend on any maths
library. Paste the output between the "generated" markers of dsp/Maths.h.

    python3 scripts/make-maths-tables.py > /tmp/tables.inc
"""

import struct
import sys
from decimal import Decimal, getcontext
from fractions import Fraction

getcontext().prec = 80

EXP_BITS = 7          # 2^EXP_BITS entries of 2^(j / 2^EXP_BITS)
LOG_BITS = 7          # 2^LOG_BITS intervals of the reduced log argument
LOG_OFFSET = 0x3fe6b00000000000   # bit pattern of the reduced range's start, 0.708984375
INVC_QUANTUM = Fraction(1, 1 << 12)
HI_QUANTUM = Fraction(1, 1 << 42)


def fail(message):
    print("make-maths-tables: " + message, file=sys.stderr)
    sys.exit(1)


def bits_to_double(b):
    return struct.unpack("<d", struct.pack("<Q", b))[0]


def nearest(value):
    """Nearest double of a Decimal or Fraction (correctly rounded by the string conversion)."""
    if isinstance(value, Fraction):
        value = Decimal(value.numerator) / Decimal(value.denominator)
    return float(str(value))


def exact(d):
    return Fraction(d)


def dec(f):
    return Decimal(f.numerator) / Decimal(f.denominator)


def round_to(value, quantum):
    """value rounded to a multiple of quantum (both exact)."""
    q = Fraction(value) / quantum
    return float(round(q) * quantum)


def hexf(d):
    if d == 0.0:
        return "0.0" if str(d)[0] != "-" else "-0.0"
    return d.hex()


def dd(value):
    hi = nearest(value)
    lo = nearest(Fraction(value) - exact(hi)) if isinstance(value, Fraction) else nearest(value - Decimal(hi))
    return hi, lo


def pi_scaled(bits):
    """floor(pi * 2^bits) from Machin's formula in integers (with guard bits)."""
    guard = 64
    one = 1 << (bits + guard)

    def arctan_inv(n):
        total, term, k, sign = 0, one // n, 1, 1
        n2 = n * n
        while term:
            total += sign * (term // k)
            term //= n2
            k += 2
            sign = -sign
        return total

    return (16 * arctan_inv(5) - 4 * arctan_inv(239)) >> guard


ln2 = Decimal(2).ln()
ln10 = Decimal(10).ln()
out = []
emit = out.append

# --- exp: 2^(j/N) as hi + lo -------------------------------------------------------------
n_exp = 1 << EXP_BITS
emit("// 2^(j/%d) for j = 0..%d as {hi, lo}: hi is the nearest double, lo the rest." % (n_exp, n_exp - 1))
emit("inline constexpr double kExpTable[%d][2] = {" % n_exp)
for j in range(n_exp):
    v = (ln2 * j / n_exp).exp()
    hi, lo = dd(v)
    emit("    { %s, %s }," % (hexf(hi), hexf(lo)))
emit("};")

ln2_n = ln2 / n_exp
ln2_n_hi = round_to(Fraction(ln2_n), Fraction(1, 1 << 42))
ln2_n_lo = nearest(ln2_n - dec(exact(ln2_n_hi)))
emit("inline constexpr double kExpInvLn2N = %s;   // %d / ln 2" % (hexf(nearest(n_exp / ln2)), n_exp))
emit("inline constexpr double kExpLn2HiN = %s;   // ln 2 / %d, 35 significant bits" % (hexf(ln2_n_hi), n_exp))
emit("inline constexpr double kExpLn2LoN = %s;   // ln 2 / %d - kExpLn2HiN" % (hexf(ln2_n_lo), n_exp))
if Fraction(ln2_n_hi).denominator > (1 << 42):
    fail("ln2/N hi has too many bits")

# --- log: 1/c and log c in three bases --------------------------------------------------
n_log = 1 << LOG_BITS
step = 1 << (52 - LOG_BITS)
log2_of_10 = ln10 / ln2
bases = (("ln", Decimal(1)), ("log2", 1 / ln2), ("log10", 1 / ln10))


def split_hi(value):
    """value as hi (a multiple of 2^-42, so that k * hi(base 2) + hi(c) adds exactly) + lo."""
    hi = round_to(Fraction(value), HI_QUANTUM)
    return hi, nearest(value - dec(exact(hi)))


emit("// The reduced argument z in [%s, 2 * that) falls in %d intervals of equal bit width."
     % (bits_to_double(LOG_OFFSET), n_log))
emit("// Per interval: 1/c, a multiple of 2^-8 below 1 and of 2^-7 above, so that z/c - 1 is")
emit("// exact in a double; then log c, log2 c and log10 c, each as hi (a multiple of 2^-42) + lo.")
emit("struct LogEntry")
emit("{")
emit("    double invc, lnHi, lnLo, log2Hi, log2Lo, log10Hi, log10Lo, unused;")
emit("};")
emit("alignas (64) inline constexpr LogEntry kLogTable[%d] = {" % n_log)
worst_r = Fraction(0)
center_seen = False
for i in range(n_log):
    lo_bits = LOG_OFFSET + i * step
    hi_bits = lo_bits + step
    z_lo = exact(bits_to_double(lo_bits))
    z_hi = exact(bits_to_double(hi_bits))
    if lo_bits < 0x3ff0000000000000 < hi_bits:
        invc = Fraction(1)
        center_seen = True
    else:
        target = 1 / ((z_lo + z_hi) / 2)
        quantum = Fraction(1, 1 << 8) if target < 1 else Fraction(1, 1 << 7)
        invc = Fraction(round_to(target, quantum))
    quantum = Fraction(1, 1 << 8) if invc < 1 else Fraction(1, 1 << 7)
    if (invc / quantum).denominator != 1:
        fail("1/c of interval %d is off its grid" % i)
    interval_r = max(abs(z * invc - 1) for z in (z_lo, z_hi))
    worst_r = max(worst_r, interval_r)
    # r = z/c - 1 is a multiple of ulp (z) * quantum; it must fit in 53 bits.
    ulp_z = Fraction(1, 1 << 53) if z_lo < 1 else Fraction(1, 1 << 52)
    if interval_r / (ulp_z * quantum) >= (1 << 53):
        fail("z/c - 1 of interval %d is not exact in a double" % i)
    logc = -dec(invc).ln()
    if invc != 1 and abs(Fraction(logc)) < interval_r:
        fail("log c of interval %d is smaller than its reduced argument" % i)
    row = [hexf(float(invc))]
    for _, scale in bases:
        hi, lo = split_hi(logc * scale)
        row += [hexf(hi), hexf(lo)]
    emit("    { %s, 0.0 }," % ", ".join(row))
emit("};")
if not center_seen:
    fail("no interval holds 1.0")
if worst_r >= Fraction(1, 1 << 7):
    fail("reduced log argument too wide: %s" % float(worst_r))
print("largest |r| of the log reduction: %.6g = 2^%.3f" % (float(worst_r), __import__("math").log2(float(worst_r))),
      file=sys.stderr)

for name, value in (("Ln2", ln2), ("Log10Of2", ln2 / ln10)):
    hi, lo = split_hi(value)
    emit("inline constexpr double kLog%sHi = %s, kLog%sLo = %s;   // hi a multiple of 2^-42"
         % (name, hexf(hi), name, hexf(lo)))

for name, value in (("kInvLn2", 1 / ln2), ("kInvLn10", 1 / ln10), ("kLn2", ln2), ("kLn10", ln10)):
    exact_value = Fraction(value)
    exponent = __import__("math").frexp(float(exact_value))[1]
    hi = round_to(exact_value, Fraction(2) ** (exponent - 26))   # 26 significant bits
    lo = nearest(value - dec(exact(hi)))
    emit("inline constexpr double %s = %s, %sHi26 = %s, %sLo = %s;   // Hi26: 26 significant bits"
         % (name, hexf(nearest(value)), name, hexf(hi), name, hexf(lo)))

# --- series coefficients ------------------------------------------------------------------
def bernoulli(n_max):
    b = [Fraction(0)] * (n_max + 1)
    b[0] = Fraction(1)
    for m in range(1, n_max + 1):
        acc = Fraction(0)
        binom = 1
        for k in range(m):
            acc += binom * b[k]
            binom = binom * (m + 1 - k) // (k + 1)
        b[m] = -acc / (m + 1)
    return b

B = bernoulli(40)
fact = [1]
for k in range(1, 45):
    fact.append(fact[-1] * k)
tanh_coeffs = []
for n in range(2, 10):   # x^3 .. x^17
    c = Fraction(2 ** (2 * n) * (2 ** (2 * n) - 1)) * B[2 * n] / fact[2 * n]
    tanh_coeffs.append(c)
emit("// tanh x = x + x^3 (t0 + t1 x^2 + ...): Taylor coefficients")
emit("inline constexpr double kTanhSeries[%d] = { %s };"
     % (len(tanh_coeffs), ", ".join(hexf(nearest(c)) for c in tanh_coeffs)))
sinh_coeffs = [Fraction(1, fact[2 * n + 1]) for n in range(1, 8)]
emit("// sinh x = x + x^3 (s0 + s1 x^2 + ...): Taylor coefficients 1/(2n+1)!")
emit("inline constexpr double kSinhSeries[%d] = { %s };"
     % (len(sinh_coeffs), ", ".join(hexf(nearest(c)) for c in sinh_coeffs)))

# --- 2/pi for the reduction of huge trigonometric arguments -------------------------------
words = 19
total_bits = 64 * words
pi_fixed = pi_scaled(total_bits + 64)
two_over_pi = (1 << (2 * total_bits + 65)) // pi_fixed   # floor(2/pi * 2^total_bits), approx
# refine exactly: floor(2^(total+1) / pi) with pi known to total+64 bits
emit("// The binary digits of 2/pi after the point, 64 per word, behind one word of zeros.")
emit("inline constexpr std::uint64_t kTwoOverPiBits[%d] = {" % (words + 1))
line = ["0x0000000000000000ull"]
for w in range(words):
    shift = total_bits - 64 * (w + 1)
    line.append("0x%016xull" % ((two_over_pi >> shift) & ((1 << 64) - 1)))
for k in range(0, len(line), 4):
    emit("    " + ", ".join(line[k:k + 4]) + ",")
emit("};")
if (two_over_pi >> (total_bits - 24)) != 0xA2F983:
    fail("2/pi digits look wrong")
pio2 = Fraction(pi_fixed, 1 << (total_bits + 64)) / 2
hi, lo = dd(pio2)
emit("inline constexpr double kPio2Hi = %s, kPio2Lo = %s;" % (hexf(hi), hexf(lo)))

print("\n".join(out))

# --- checks of constants written by hand in Maths.h ----------------------------------------
def check(name, value, expected, tolerance):
    if abs(Fraction(value) - Fraction(expected)) > tolerance:
        fail("%s = %r differs from %s" % (name, value, dec(Fraction(expected))))

pi = Fraction(pi_fixed, 1 << (total_bits + 64))
w = lambda h, l: bits_to_double((h << 32) | l)
check("pio2_1 + pio2_1t", exact(w(0x3FF921FB, 0x54400000)) + exact(w(0x3DD0B461, 0x1A626331)), pi / 2, Fraction(1, 1 << 86))
check("pio2_1 + pio2_2 + pio2_2t", exact(w(0x3FF921FB, 0x54400000)) + exact(w(0x3DD0B461, 0x1A600000))
      + exact(w(0x3BA3198A, 0x2E037073)), pi / 2, Fraction(1, 1 << 120))
check("pio2_1 + pio2_2 + pio2_3 + pio2_3t", exact(w(0x3FF921FB, 0x54400000)) + exact(w(0x3DD0B461, 0x1A600000))
      + exact(w(0x3BA3198A, 0x2E000000)) + exact(w(0x397B839A, 0x252049C1)), pi / 2, Fraction(1, 1 << 155))
check("invpio2", w(0x3FE45F30, 0x6DC9C883), 2 / pi, Fraction(1, 1 << 54))
check("pio4 + pio4lo", exact(w(0x3FE921FB, 0x54442D18)) + exact(w(0x3C81A626, 0x33145C07)), pi / 4, Fraction(1, 1 << 107))
print("hand-written trigonometric constants agree with pi", file=sys.stderr)
