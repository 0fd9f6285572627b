// The mathematical functions that the libraries call: AGG's curves, arcs and gamma tables,
// libpng's gamma. Accurate to a few units in the last place over the ranges those use.
#include <stdint.h>

#define PI 3.14159265358979323846
#define HALF_PI 1.57079632679489661923
#define QUARTER_PI 0.78539816339744830962
#define LN2_HI 6.93147180369123816490e-01
#define LN2_LO 1.90821492927058770002e-10
#define LN2 0.69314718055994530942
#define TWO_POW_52 4503599627370496.0
#define EXPONENT_BIAS 1023
#define EXPONENT_MASK 0x7FFULL
#define MANTISSA_BITS 52

static uint64_t Bits(double x)
{
    uint64_t bits;
    __builtin_memcpy(&bits, &x, sizeof bits);
    return bits;
}

static double FromBits(uint64_t bits)
{
    double x;
    __builtin_memcpy(&x, &bits, sizeof x);
    return x;
}

static int IsNan(double x)
{
    return x != x;
}

double fabs(double x)
{
    return FromBits(Bits(x) & ~(1ULL << 63));
}

double sqrt(double x)
{
    return __builtin_sqrt(x);
}

double floor(double x)
{
    if (IsNan(x) || fabs(x) >= TWO_POW_52) {
        return x;
    }
    double t = (double)(int64_t)x;
    return t > x ? t - 1.0 : t;
}

double ceil(double x)
{
    if (IsNan(x) || fabs(x) >= TWO_POW_52) {
        return x;
    }
    double t = (double)(int64_t)x;
    return t < x ? t + 1.0 : t;
}

double trunc(double x)
{
    return x < 0 ? ceil(x) : floor(x);
}

// Halves round away from zero.
double round(double x)
{
    if (IsNan(x) || fabs(x) >= TWO_POW_52) {
        return x;
    }
    return x < 0 ? -floor(-x + 0.5) : floor(x + 0.5);
}

float roundf(float x)
{
    return (float)round((double)x);
}

long lround(double x)
{
    return (long)round(x);
}

long lroundf(float x)
{
    return (long)round((double)x);
}

double fmod(double x, double y)
{
    if (y == 0.0 || IsNan(x) || IsNan(y)) {
        return 0.0 / 0.0;
    }
    double q = trunc(x / y);
    return x - q * y;
}

double modf(double x, double* whole)
{
    *whole = trunc(x);
    return x - *whole;
}

double frexp(double x, int* exponent)
{
    uint64_t bits = Bits(x);
    int biased = (int)((bits >> MANTISSA_BITS) & EXPONENT_MASK);
    if (x == 0.0 || IsNan(x) || biased == (int)EXPONENT_MASK) {
        *exponent = 0;
        return x;
    }
    if (biased == 0) { // subnormal: scale into the normal range first
        double scaled = frexp(x * TWO_POW_52, exponent);
        *exponent -= MANTISSA_BITS;
        return scaled;
    }
    *exponent = biased - (EXPONENT_BIAS - 1);
    bits = (bits & ~(EXPONENT_MASK << MANTISSA_BITS)) | ((uint64_t)(EXPONENT_BIAS - 1) << MANTISSA_BITS);
    return FromBits(bits);
}

double ldexp(double x, int exponent)
{
    while (exponent > EXPONENT_BIAS) {
        x *= FromBits((uint64_t)(2 * EXPONENT_BIAS) << MANTISSA_BITS); // 2^1023
        exponent -= EXPONENT_BIAS;
    }
    while (exponent < -EXPONENT_BIAS + 1) {
        x *= FromBits(1ULL << MANTISSA_BITS); // 2^-1022
        exponent += EXPONENT_BIAS - 1;
    }
    return x * FromBits((uint64_t)(exponent + EXPONENT_BIAS) << MANTISSA_BITS);
}

// sin and cos of |r| <= pi/4 by their series; the terms left out are below 1e-17.
static double SinSeries(double r)
{
    double r2 = r * r;
    double term = r;
    double sum = r;
    for (int n = 1; n <= 8; ++n) {
        term *= -r2 / ((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

static double CosSeries(double r)
{
    double r2 = r * r;
    double term = 1.0;
    double sum = 1.0;
    for (int n = 1; n <= 8; ++n) {
        term *= -r2 / ((2 * n - 1) * (2 * n));
        sum += term;
    }
    return sum;
}

// x = k * pi/2 + r, with pi/2 in two parts so that r keeps its precision.
static double ReduceQuarterTurns(double x, int64_t* quadrant)
{
    const double halfPiHigh = 1.57079632673412561417e+00;
    const double halfPiLow = 6.07710050650619224932e-11;
    double k = floor(x / HALF_PI + 0.5);
    *quadrant = (int64_t)k;
    return (x - k * halfPiHigh) - k * halfPiLow;
}

void sincos(double x, double* s, double* c)
{
    if (IsNan(x) || fabs(x) > 1e15) {
        *s = *c = 0.0 / 0.0;
        return;
    }
    int64_t quadrant;
    double r = ReduceQuarterTurns(x, &quadrant);
    double sr = SinSeries(r);
    double cr = CosSeries(r);
    switch (quadrant & 3) {
    case 0:
        *s = sr;
        *c = cr;
        break;
    case 1:
        *s = cr;
        *c = -sr;
        break;
    case 2:
        *s = -sr;
        *c = -cr;
        break;
    default:
        *s = -cr;
        *c = sr;
        break;
    }
}

double sin(double x)
{
    double s, c;
    sincos(x, &s, &c);
    return s;
}

double cos(double x)
{
    double s, c;
    sincos(x, &s, &c);
    return c;
}

double tan(double x)
{
    double s, c;
    sincos(x, &s, &c);
    return s / c;
}

// atan of |t| <= tan(pi/8) by its series.
static double AtanSeries(double t)
{
    double t2 = t * t;
    double power = t;
    double sum = t;
    for (int n = 1; n <= 22; ++n) {
        power *= -t2;
        sum += power / (2 * n + 1);
    }
    return sum;
}

double atan(double x)
{
    const double tanEighthPi = 0.41421356237309504880;
    if (IsNan(x)) {
        return x;
    }
    double a = fabs(x);
    int inverted = a > 1.0;
    if (inverted) {
        a = 1.0 / a;
    }
    double r = a > tanEighthPi ? QUARTER_PI + AtanSeries((a - 1.0) / (a + 1.0)) : AtanSeries(a);
    if (inverted) {
        r = HALF_PI - r;
    }
    return x < 0 ? -r : r;
}

double atan2(double y, double x)
{
    if (IsNan(x) || IsNan(y)) {
        return x + y;
    }
    if (x == 0.0) {
        if (y == 0.0) {
            return (Bits(x) >> 63) ? ((Bits(y) >> 63) ? -PI : PI) : y;
        }
        return y > 0 ? HALF_PI : -HALF_PI;
    }
    double a = atan(y / x);
    if (x > 0) {
        return a;
    }
    return (Bits(y) >> 63) ? a - PI : a + PI;
}

double asin(double x)
{
    if (x > 1.0 || x < -1.0) {
        return 0.0 / 0.0;
    }
    return atan2(x, sqrt((1.0 - x) * (1.0 + x)));
}

double acos(double x)
{
    if (x > 1.0 || x < -1.0) {
        return 0.0 / 0.0;
    }
    return atan2(sqrt((1.0 - x) * (1.0 + x)), x);
}

double exp(double x)
{
    if (IsNan(x)) {
        return x;
    }
    if (x > 709.78) {
        return 1.0 / 0.0;
    }
    if (x < -745.2) {
        return 0.0;
    }
    double k = floor(x / LN2 + 0.5);
    double r = (x - k * LN2_HI) - k * LN2_LO;
    double term = 1.0;
    double sum = 1.0;
    for (int n = 1; n <= 14; ++n) {
        term *= r / n;
        sum += term;
    }
    return ldexp(sum, (int)k);
}

double log(double x)
{
    if (IsNan(x) || x < 0.0) {
        return 0.0 / 0.0;
    }
    if (x == 0.0) {
        return -1.0 / 0.0;
    }
    if (x == 1.0 / 0.0) {
        return x;
    }
    int e;
    double m = frexp(x, &e); // [0.5, 1)
    if (m < 0.70710678118654752440) {
        m *= 2.0;
        --e;
    }
    double s = (m - 1.0) / (m + 1.0);
    double s2 = s * s;
    double power = s;
    double sum = s;
    for (int n = 1; n <= 12; ++n) {
        power *= s2;
        sum += power / (2 * n + 1);
    }
    return e * LN2_HI + (2.0 * sum + e * LN2_LO);
}

double log10(double x)
{
    return log(x) / 2.30258509299404568402;
}

static int IsInteger(double y)
{
    return fabs(y) < TWO_POW_52 ? floor(y) == y : !IsNan(y);
}

double pow(double x, double y)
{
    if (y == 0.0 || x == 1.0) {
        return 1.0;
    }
    if (IsNan(x) || IsNan(y)) {
        return x + y;
    }
    // Small integer powers exactly, by squaring.
    if (IsInteger(y) && fabs(y) <= 64) {
        int64_t n = (int64_t)fabs(y);
        double base = x;
        double result = 1.0;
        while (n != 0) {
            if (n & 1) {
                result *= base;
            }
            base *= base;
            n >>= 1;
        }
        return y < 0 ? 1.0 / result : result;
    }
    if (x == 0.0) {
        return y > 0 ? 0.0 : 1.0 / 0.0;
    }
    if (x < 0.0) {
        if (!IsInteger(y)) {
            return 0.0 / 0.0;
        }
        double magnitude = exp(y * log(-x));
        int odd = fabs(y) < TWO_POW_52 && ((int64_t)y & 1);
        return odd ? -magnitude : magnitude;
    }
    return exp(y * log(x));
}

// The float forms, for code that calls them by name.
float sqrtf(float x)
{
    return __builtin_sqrtf(x);
}
float floorf(float x)
{
    return (float)floor(x);
}
float ceilf(float x)
{
    return (float)ceil(x);
}
float fabsf(float x)
{
    return (float)fabs(x);
}
float powf(float x, float y)
{
    return (float)pow(x, y);
}
float sinf(float x)
{
    return (float)sin(x);
}
float cosf(float x)
{
    return (float)cos(x);
}
float atan2f(float y, float x)
{
    return (float)atan2(y, x);
}
float fmodf(float x, float y)
{
    return (float)fmod(x, y);
}
