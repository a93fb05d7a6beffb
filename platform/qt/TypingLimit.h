// A limit on what an operator may type into an edit, as the windows' edits limit it: at most so many
// characters, digits only where asked. Text the program puts there is never cut, as maxLength would cut it.
#pragma once

#include <QValidator>

namespace cvx {

class TypingLimit final : public QValidator {
 public:
  TypingLimit(int maxLength, bool digitsOnly, QObject* parent);
  State validate(QString& input, int& position) const override;

 private:
  int maxLength_;
  bool digitsOnly_;
};

// The same limit for a number with a decimal point, as a rate in milliseconds is typed: digits, at most
// one point, and blanks, which the windows' own texts put before the number.
class DecimalTypingLimit final : public QValidator {
 public:
  DecimalTypingLimit(int maxLength, QObject* parent);
  State validate(QString& input, int& position) const override;

 private:
  int maxLength_;
};

}  // namespace cvx
