// The adapters' FTP login: one per-user setting used by every FTP login to an adapter or a MAU NIC.
// It is a secret of the installation: never written to the run log, shown, or stored anywhere else.
#pragma once

#include <string>

namespace cvx {

struct FtpLogin {
  std::string user;
  std::string password;
};

// Value names of the setting under the product key of the settings store.
inline constexpr const char* kAdapterFtpLoginUserValue = "AdapterFtpLoginUser";
inline constexpr const char* kAdapterFtpLoginPasswordValue = "AdapterFtpLoginPassword";

// The setting `AdapterFtpLogin` from AppRegistry(); each half falls back to the adapters' built-in
// value when it is missing or empty.
FtpLogin AdapterFtpLogin();

}  // namespace cvx
