/*
 * Finds table aliases with a flat scan over tokens instead of a full SQL parse. Tokenize drops
 * blanks and comments and strips the quotes from names, and FindTableAliases then looks at each
 * name with its neighbours: what stands before it must be able to introduce a table, and what
 * follows must be able to be an alias. The caller's isTable settles the doubtful cases, since a
 * comma or parenthesis also occurs in select lists and function calls.
 */
#include "platform/db/SqlAliases.h"

#include <array>
#include <cctype>

#include "platform/db/DbText.h"

namespace cvx {

namespace {

// Word and QuotedName are kept apart because only a bare word can be a keyword: [Order] is a name,
// ORDER is not an alias.
enum class TokenKind { Word, QuotedName, Other };

struct Token {
  TokenKind kind;
  std::string text;  // the name without its quotes for Word and QuotedName, the character for Other
};

bool IsNameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
// '$' continues a name but cannot start one, so a sheet table such as Data$ stays one word. Bytes
// of 0x80 and above count as name characters, which keeps UTF-8 names whole.
bool IsNamePart(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

// The end of a quoted run that starts at sql[start]; a doubled closing quote stays inside (except for
// brackets, which cannot hold ']').
std::size_t QuotedEnd(std::string_view sql, std::size_t start, char close, std::string& content) {
  // Appends the unquoted text to content and returns the position after the closing quote: "a""b"
  // gives a"b. A run that is never closed extends to the end of the query.
  std::size_t pos = start + 1;
  while (pos < sql.size()) {
    if (sql[pos] == close) {
      if (close != ']' && pos + 1 < sql.size() && sql[pos + 1] == close) {
        content += close;
        pos += 2;
        continue;
      }
      return pos + 1;
    }
    content += sql[pos++];
  }
  return sql.size();
}

// Returns pos unchanged when no comment starts there, which is how Tokenize tells the cases apart.
// An unclosed comment runs to the end.
std::size_t CommentEnd(std::string_view sql, std::size_t pos) {
  if (sql.compare(pos, 2, "--") == 0) {
    const std::size_t end = sql.find('\n', pos);
    return end == std::string_view::npos ? sql.size() : end + 1;
  }
  if (sql.compare(pos, 2, "/*") == 0) {
    const std::size_t end = sql.find("*/", pos + 2);
    return end == std::string_view::npos ? sql.size() : end + 2;
  }
  return pos;
}

std::vector<Token> Tokenize(std::string_view sql) {
  std::vector<Token> tokens;
  std::size_t pos = 0;
  while (pos < sql.size()) {
    const auto c = static_cast<unsigned char>(sql[pos]);
    if (std::isspace(c)) {
      ++pos;
    } else if (const std::size_t end = CommentEnd(sql, pos); end != pos) {
      pos = end;
    } else if (c == '\'') {
      std::string ignored;
      pos = QuotedEnd(sql, pos, '\'', ignored);
      // A literal leaves a placeholder token, so the tokens on either side of it do not become
      // neighbours and its contents are not taken for a name.
      tokens.push_back({TokenKind::Other, "'"});
    } else if (c == '[' || c == '"' || c == '`') {
      Token token{TokenKind::QuotedName, {}};
      pos = QuotedEnd(sql, pos, c == '[' ? ']' : static_cast<char>(c), token.text);
      tokens.push_back(std::move(token));
    } else if (IsNameStart(c)) {
      const std::size_t start = pos;
      while (pos < sql.size() && IsNamePart(static_cast<unsigned char>(sql[pos]))) ++pos;
      tokens.push_back({TokenKind::Word, std::string(sql.substr(start, pos - start))});
    } else {
      tokens.push_back({TokenKind::Other, std::string(1, static_cast<char>(c))});
      ++pos;
    }
  }
  return tokens;
}

bool IsWord(const Token& token, std::string_view word) {
  return token.kind == TokenKind::Word && EqualWithoutCase(token.text, word);
}

bool IsName(const Token& token) { return token.kind == TokenKind::Word || token.kind == TokenKind::QuotedName; }

// Words that can follow a table in a FROM clause and are not its alias.
bool EndsTableReference(const Token& token) {
  static constexpr std::array<std::string_view, 19> kWords = {
      "ON",      "USING", "WHERE", "INNER",  "LEFT",  "RIGHT", "FULL",   "OUTER",  "CROSS",    "JOIN",
      "NATURAL", "GROUP", "ORDER", "HAVING", "UNION", "LIMIT", "WINDOW", "EXCEPT", "INTERSECT"};
  // A quoted name is not a keyword, so [Left] can be an alias even without AS.
  if (token.kind != TokenKind::Word) return false;
  for (const std::string_view word : kWords) {
    if (EqualWithoutCase(token.text, word)) return true;
  }
  return false;
}

bool StartsTableReference(const Token& previous) {
  return IsWord(previous, "FROM") || IsWord(previous, "JOIN") ||
         (previous.kind == TokenKind::Other && (previous.text == "," || previous.text == "("));
}

}  // namespace

std::vector<SqlTableAlias> FindTableAliases(std::string_view sql,
                                            const std::function<bool(std::string_view)>& isTable) {
  const std::vector<Token> tokens = Tokenize(sql);
  std::vector<SqlTableAlias> aliases;
  // Starts at 1 and stops before the last token because a match needs one token on each side.
  // "FROM Orders AS o JOIN Items i ON" gives o for Orders and i for Items, if isTable accepts
  // both.
  for (std::size_t i = 1; i + 1 < tokens.size(); ++i) {
    if (!IsName(tokens[i]) || !StartsTableReference(tokens[i - 1]) || !isTable(tokens[i].text)) continue;
    std::size_t next = i + 1;
    const bool explicitAs = IsWord(tokens[next], "AS");
    if (explicitAs) ++next;
    // AS may have been the last token, so the bound is tested again after stepping over it.
    if (next >= tokens.size() || !IsName(tokens[next])) continue;
    // After an explicit AS the next name is taken as the alias even if it is one of the listed
    // words.
    if (!explicitAs && EndsTableReference(tokens[next])) continue;
    aliases.push_back({tokens[next].text, tokens[i].text});
  }
  return aliases;
}

}  // namespace cvx
