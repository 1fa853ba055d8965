/*
 * Money's conversions and arithmetic on a signed 64-bit count of ten-thousandths. Sums and
 * differences use Qt's overflow-checked add and subtract. Products and rounding work on unsigned
 * 128-bit magnitudes with the sign kept apart, then pass through checked, which turns them back
 * into signed ticks or raises ArithmeticError.
 */
#include "money.h"

#include "error.h"
#include "uint128.h"

#include <QtNumeric>

#include <cmath>

namespace ledger {

namespace {

const char *const kOverflow = "Floating point overflow";

// When signedValue gives no value, the sign and magnitude together do not fit 64 bits, and
// ArithmeticError is raised.
Money checked(bool negative, UInt128 magnitude)
{
    if (const auto ticks = signedValue(negative, magnitude))
        return Money::fromTicks(*ticks);
    throw ArithmeticError(QString::fromLatin1(kOverflow));
}

} // namespace

Money Money::fromUnits(qint64 units)
{
    return checked(units < 0, UInt128::product(magnitude(units), Scale));
}

std::optional<Money> Money::fromStoredTicks(double ticks)
{
    // 2^63 itself is beyond the range; -2^63 is its lowest value.
    if (std::isfinite(ticks) && std::trunc(ticks) == ticks && ticks >= -9223372036854775808.0
        && ticks < 9223372036854775808.0)
        return Money(qint64(ticks));
    return std::nullopt;
}

Money Money::fromDouble(double x)
{
    const double scaled = x * double(Scale);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!std::isfinite(scaled) || scaled >= 9223372036854775808.0 || scaled < -9223372036854775808.0)
        throw ArithmeticError(QStringLiteral("Invalid floating point operation"));
    // nearbyint rounds ties to even in the default rounding mode.
    return Money(qint64(std::nearbyint(scaled)));
}

Money Money::operator+(Money other) const
{
    qint64 sum = 0;
    if (qAddOverflow(m_ticks, other.m_ticks, &sum))
        throw ArithmeticError(QString::fromLatin1(kOverflow));
    return Money(sum);
}

Money Money::operator-(Money other) const
{
    qint64 difference = 0;
    if (qSubOverflow(m_ticks, other.m_ticks, &difference))
        throw ArithmeticError(QString::fromLatin1(kOverflow));
    return Money(difference);
}

Money Money::times(Money other) const
{
    const UInt128 product = UInt128::product(magnitude(m_ticks), magnitude(other.m_ticks));
    // The product of two tick counts carries Scale twice, so one division brings it back. For
    // 0,3333 x 3: 3333 x 30000 = 99990000, divided by 10000 gives 9999 ticks.
    return checked((m_ticks < 0) != (other.m_ticks < 0), product.dividedRoundingHalfEven(quint64(Scale)));
}

Money Money::rounded(int decimals) const
{
    Q_ASSERT(decimals >= 0 && decimals <= 4);
    quint32 unit = 1;
    for (int i = decimals; i < 4; ++i)
        unit *= 10;
    // The magnitude is rounded, so ties go the same way on both sides of zero. With decimals 2,
    // unit is 100: 12350 ticks gives 123,5, rounded to even 124, then 12400.
    const UInt128 units = UInt128(magnitude(m_ticks)).dividedRoundingHalfEven(unit);
    return checked(m_ticks < 0, units.times(unit));
}

} // namespace ledger
