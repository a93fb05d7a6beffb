#include "platform/qt/TypingLimit.h"

#include <algorithm>

namespace cvx {

TypingLimit::TypingLimit(int maxLength, bool digitsOnly, QObject* parent)
    : QValidator(parent), maxLength_(maxLength), digitsOnly_(digitsOnly) {}

QValidator::State TypingLimit::validate(QString& input, int&) const {
  if (input.size() > maxLength_) return Invalid;
  if (digitsOnly_ && !std::all_of(input.begin(), input.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
    return Invalid;
  }
  return Acceptable;
}

}  // namespace cvx
