#include "platform/qt/TypingLimit.h"

#include <algorithm>

namespace cvx {

namespace {

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

TypingLimit::TypingLimit(int maxLength, bool digitsOnly, QObject* parent)
    : QValidator(parent), maxLength_(maxLength), digitsOnly_(digitsOnly) {}

QValidator::State TypingLimit::validate(QString& input, int&) const {
  if (input.size() > maxLength_) return Invalid;
  if (digitsOnly_ && !std::all_of(input.begin(), input.end(), IsDigit)) return Invalid;
  return Acceptable;
}

DecimalTypingLimit::DecimalTypingLimit(int maxLength, QObject* parent) : QValidator(parent), maxLength_(maxLength) {}

QValidator::State DecimalTypingLimit::validate(QString& input, int&) const {
  if (input.size() > maxLength_ || input.count(u'.') > 1) return Invalid;
  const auto typable = [](QChar c) { return IsDigit(c) || c == u'.' || c == u' '; };
  return std::all_of(input.begin(), input.end(), typable) ? Acceptable : Invalid;
}

}  // namespace cvx
