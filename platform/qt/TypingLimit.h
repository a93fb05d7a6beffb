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

}  // namespace cvx
