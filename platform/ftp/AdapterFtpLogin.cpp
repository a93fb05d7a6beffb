/*
 * Builds the login from the settings store on each call and keeps nothing here; user and password
 * are looked up separately, so a stored one can go with a built-in other.
 */
#include "platform/ftp/AdapterFtpLogin.h"

#include "platform/RegistryStore.h"

namespace cvx {

namespace {

// The adapters' built-in login, one character each.
constexpr const char* kBuiltInUser = "k";
constexpr const char* kBuiltInPassword = "p";

std::string ReadOr(const char* name, const char* fallback) {
  const auto value = AppRegistry().ReadString("", name);
  return value && !value->empty() ? *value : std::string(fallback);
}

}  // namespace

FtpLogin AdapterFtpLogin() {
  return FtpLogin{ReadOr(kAdapterFtpLoginUserValue, kBuiltInUser),
                  ReadOr(kAdapterFtpLoginPasswordValue, kBuiltInPassword)};
}

}  // namespace cvx
