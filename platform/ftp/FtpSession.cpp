/*
 * Runs FTP operations against one adapter through a single libcurl handle, whose cached connection
 * and login serve them in turn. Connect makes the handle and logs in; without it, or after a
 * network failure, the transfers, List and Site are refused. Each operation sets the handle up
 * afresh, adds its own options and runs through Perform with an Operation on its stack that the
 * callbacks fill. Server replies are gathered in the session meanwhile, and Outcome weighs the
 * last one with libcurl's code to tell a server's refusal from a broken connection or a local
 * failure.
 */
#include "platform/ftp/FtpSession.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"

namespace cvx {

namespace {

// What this side takes from a server: a listing of names, and one downloaded file (the adapters'
// configuration files are a few kilobytes).
constexpr std::size_t kMaxListingBytes = 1 << 20;
constexpr std::size_t kMaxDownloadBytes = 64 << 20;

// libcurl is opened at the first connection, not with the program: it brings the TLS, Kerberos and LDAP
// libraries with it, which take longer to load than all the others the program starts with and stay
// mapped, megabytes of them, in a program that may never speak to an adapter.
struct CurlCalls {
  // decltype takes the signatures from the curl header without a link-time reference to the
  // library, so the two cannot drift apart.
  decltype(&curl_global_init) globalInit;
  decltype(&curl_easy_init) easyInit;
  decltype(&curl_easy_cleanup) easyCleanup;
  decltype(&curl_easy_reset) easyReset;
  // Variadic and called through a pointer, so the compiler checks no argument: number options must
  // be passed as long (1L, not 1) and the _LARGE ones as curl_off_t.
  decltype(&curl_easy_setopt) easySetopt;
  decltype(&curl_easy_perform) easyPerform;
  decltype(&curl_easy_getinfo) easyGetinfo;
  decltype(&curl_easy_escape) easyEscape;
  decltype(&curl_easy_strerror) easyStrerror;
  decltype(&curl_free) free;
  decltype(&curl_slist_append) slistAppend;
  decltype(&curl_slist_free_all) slistFreeAll;
};

template <typename Function>
bool Resolve(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

// Opened once and kept for the life of the process; nothing when the library or one of its calls is
// missing.
const CurlCalls* OpenCurl() {
  // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a transfer;
  // RTLD_LOCAL keeps the library's symbols out of the program's own lookups.
  void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  // Static, because the pointer returned outlives this call.
  static CurlCalls calls;
  const bool complete = Resolve(library, "curl_global_init", calls.globalInit) &&
                        Resolve(library, "curl_easy_init", calls.easyInit) &&
                        Resolve(library, "curl_easy_cleanup", calls.easyCleanup) &&
                        Resolve(library, "curl_easy_reset", calls.easyReset) &&
                        Resolve(library, "curl_easy_setopt", calls.easySetopt) &&
                        Resolve(library, "curl_easy_perform", calls.easyPerform) &&
                        Resolve(library, "curl_easy_getinfo", calls.easyGetinfo) &&
                        Resolve(library, "curl_easy_escape", calls.easyEscape) &&
                        Resolve(library, "curl_easy_strerror", calls.easyStrerror) &&
                        Resolve(library, "curl_free", calls.free) &&
                        Resolve(library, "curl_slist_append", calls.slistAppend) &&
                        Resolve(library, "curl_slist_free_all", calls.slistFreeAll);
  // The && stops at the first missing call, so curl_global_init runs only when the whole table is
  // filled.
  if (!complete || calls.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    ::dlclose(library);
    return nullptr;
  }
  return &calls;
}

// The static is initialised once, even with several threads asking. A failure is kept too: a
// library installed later is not noticed until the program restarts.
const CurlCalls* OpenedCurl() {
  static const CurlCalls* const calls = OpenCurl();
  return calls;
}

// Only where a handle exists, so the library is open.
const CurlCalls& Curl() { return *OpenedCurl(); }

CURL* Handle(void* handle) { return static_cast<CURL*>(handle); }

// Rounds up, so a limit is not shortened: 1000 gives 1 and 1500 gives 2. Zero and less give 1,
// because libcurl takes 0 seconds as no limit or as its own default.
long WholeSecondsAtLeast(int ms) { return ms <= 0 ? 1 : (ms + 999) / 1000; }

// inet_pton takes dotted IPv4 and nothing else, so host names are turned away without a lookup,
// and UrlFor can put the host into the URL unescaped.
bool IsUsableAddress(const std::string& host) {
  in_addr address{};
  // 0.0.0.0 reaches this machine on Linux, never an adapter.
  return inet_pton(AF_INET, host.c_str(), &address) == 1 && address.s_addr != 0;
}

// For failures decided on this side, without a libcurl code or a server reply behind them.
FtpResult Refused(std::string message) {
  FtpResult result;
  result.failure = FtpFailure::kRefused;
  result.message = std::move(message);
  return result;
}

// error: an errno, or an error of the regular-file open (which has no errno).
FtpResult LocalFileFailure(const std::string& what, const std::string& path, int error) {
  FtpResult result;
  result.failure = FtpFailure::kLocalFile;
  // The regular-file open's own errors are negative and no errno, so osError is 0 for them while
  // the message still explains the original value.
  result.osError = std::max(error, 0);
  result.message = what + " " + path + ": " + OpenErrorText(error, kMaxUploadBytes);
  return result;
}

// Accepts CRLF and bare LF, drops blank lines and takes a last line without a line end:
// "A.CFG\r\nB.CFG" gives two names.
std::vector<std::string> SplitNames(const std::string& listing) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < listing.size()) {
    std::size_t end = listing.find('\n', start);
    if (end == std::string::npos) end = listing.size();
    std::string name = listing.substr(start, end - start);
    if (!name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty()) names.push_back(std::move(name));
    start = end + 1;
  }
  return names;
}

}  // namespace

// What one operation shares with its callbacks, which reach it through a plain pointer, so it must
// stay in place until Perform returns.
struct FtpSession::Operation {
  bool login = false;
  std::FILE* source = nullptr;
  // The replies the session had taken when the operation began.
  std::size_t repliesBefore = 0;
  // Downloads and listings collect in memory, so nothing is written to disk before the transfer
  // has succeeded.
  std::string received;
  std::size_t receiveLimit = 0;
  bool overLimit = false;
  int readError = 0;
  curl_slist* quote = nullptr;
  // The transfer time-out: once data has begun to move, a transfer of known size that stops short
  // for this long is given up. (libcurl's own speed check alone would wait for its speed average to
  // fall, several seconds more.)
  std::chrono::milliseconds stallLimit{0};
  curl_off_t moved = 0;
  std::chrono::steady_clock::time_point lastMove;
  bool stalled = false;

  // Runs on every return path of the caller. libcurl does not copy the quote list, so it may be
  // freed no earlier than this.
  ~Operation() {
    if (source) std::fclose(source);
    if (quote) Curl().slistFreeAll(quote);
  }

  static std::size_t Read(char* buffer, std::size_t size, std::size_t count, void* self) {
    auto& operation = *static_cast<Operation*>(self);
    const std::size_t n = std::fread(buffer, 1, size * count, operation.source);
    // Zero without an error is the end of the file. Bytes read before an error are delivered
    // first, and the next call reports it.
    if (n == 0 && std::ferror(operation.source)) {
      // Put tells a read failure by a non-zero value, so EIO stands in when errno is not set.
      operation.readError = errno != 0 ? errno : EIO;
      return CURL_READFUNC_ABORT;
    }
    return n;
  }

  static std::size_t Write(char* data, std::size_t size, std::size_t count, void* self) {
    auto& operation = *static_cast<Operation*>(self);
    const std::size_t n = size * count;
    // received never exceeds the limit, so the subtraction cannot wrap, as a sum of the two sizes
    // might.
    if (n > operation.receiveLimit - operation.received.size()) {
      operation.overLimit = true;
      // n is at least 1 here, so 0 differs from it and libcurl ends the transfer with a write
      // error; overLimit lets the caller name the real cause.
      return 0;
    }
    operation.received.append(data, n);
    return n;
  }

  // libcurl calls this regularly during a transfer, also while nothing moves; a non-zero return
  // aborts it with CURLE_ABORTED_BY_CALLBACK.
  static int Progress(void* self, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal, curl_off_t upNow) {
    auto& operation = *static_cast<Operation*>(self);
    const auto now = std::chrono::steady_clock::now();
    if (downNow + upNow != operation.moved) {
      operation.moved = downNow + upNow;
      operation.lastMove = now;
      return 0;
    }
    const bool sizeKnown = downTotal > 0 || upTotal > 0;
    // When all bytes are through, the wait is for the server's closing reply, which the response
    // time-out covers.
    const bool allMoved = (upTotal > 0 && upNow >= upTotal) || (downTotal > 0 && downNow >= downTotal);
    // Before the first byte lastMove is not set, and the connect and response limits apply. With a
    // limit of 10000 ms, an upload of 4096 bytes that stays at 1024 for ten seconds gets past this
    // line and is given up.
    if (operation.moved == 0 || !sizeKnown || allMoved || now - operation.lastMove < operation.stallLimit) return 0;
    operation.stalled = true;
    return 1;
  }
};

// Port and time-outs keep the values FtpSettings starts with.
FtpSettings AdapterFtpSettings(const std::string& host, bool passive) {
  FtpSettings settings;
  settings.host = host;
  settings.login = AdapterFtpLogin();
  settings.passive = passive;
  return settings;
}

// Cuts at the last separator of either kind, as a server may list whole paths: "/cfg/A.CFG" and
// "C:\cfg\A.CFG" both give "A.CFG". An empty result means there is no usable name, as for "cfg/"
// or "..".
std::string LocalNameFromListing(std::string_view listedName) {
  const std::size_t separator = listedName.find_last_of("/\\");
  if (separator != std::string_view::npos) listedName.remove_prefix(separator + 1);
  if (listedName == "." || listedName == "..") return "";
  return std::string(listedName);
}

FtpSession::FtpSession() = default;

FtpSession::~FtpSession() { Disconnect(); }

void FtpSession::Disconnect() {
  // The connection lives in the handle's cache; cleaning the handle up sends QUIT on it.
  if (handle_) Curl().easyCleanup(Handle(handle_));
  // A null handle is what the other methods take as not connected, and it makes a second
  // Disconnect do nothing.
  handle_ = nullptr;
}

FtpResult FtpSession::Connect(const FtpSettings& settings) {
  // Ends the old session and forgets its replies first, so that a failure below is not reported
  // with another server's words.
  Disconnect();
  lastReply_.clear();
  lastReplyCode_ = 0;
  replies_.Reset();
  if (!IsUsableAddress(settings.host) || settings.port == 0) {
    return Refused("Not an adapter address: " + settings.host);
  }
  // FTP commands are lines: a break inside the user or password would end USER or PASS early and
  // send the rest as a command of its own. The message leaves the login out.
  if (HoldsLineBreak(settings.login.user) || HoldsLineBreak(settings.login.password)) {
    return Refused("The FTP login holds a line break");
  }
  // Must come before the first use of Curl(), which dereferences the table without a check.
  if (!OpenedCurl()) return Refused("No FTP session could be made: libcurl.so.4 cannot be loaded");
  handle_ = Curl().easyInit();
  if (!handle_) return Refused("No FTP session could be made");
  // UrlFor and PrepareHandle read the address, login and time-outs from here, so this precedes
  // them.
  settings_ = settings;
  Operation login;
  login.login = true;
  PrepareHandle(UrlFor(""));
  // Without a body libcurl connects and logs in but opens no data connection.
  Curl().easySetopt(Handle(handle_), CURLOPT_NOBODY, 1L);
  return Perform(login);
}

FtpResult FtpSession::Put(const std::string& localPath, const std::string& remoteName) {
  if (!handle_) return Refused("Not connected");
  if (remoteName.empty() || HoldsLineBreak(remoteName)) return Refused("Not a remote file name: " + remoteName);
  Operation put;
  int error = 0;
  // Opened before the server is spoken to, so a missing or unsuitable local file changes nothing
  // there.
  put.source = OpenRegularFileStream(localPath, error, kMaxUploadBytes);
  if (!put.source) return LocalFileFailure("Cannot read", localPath, error);
  struct stat status {};
  // Asks the open stream rather than the path, so the size belongs to the very file that is sent.
  if (::fstat(fileno(put.source), &status) != 0) return LocalFileFailure("Cannot read", localPath, errno);
  PrepareHandle(UrlFor(remoteName));
  CURL* curl = Handle(handle_);
  Curl().easySetopt(curl, CURLOPT_UPLOAD, 1L);
  Curl().easySetopt(curl, CURLOPT_READFUNCTION, &Operation::Read);
  Curl().easySetopt(curl, CURLOPT_READDATA, &put);
  // Gives libcurl and the stall check in Progress the total to expect.
  Curl().easySetopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(status.st_size));
  FtpResult result = Perform(put);
  // Goes before the result, which carries just libcurl's general abort text; this names the file
  // and the system's reason.
  if (put.readError != 0) return LocalFileFailure("Cannot read", localPath, put.readError);
  return result;
}

FtpResult FtpSession::Get(const std::string& remoteName, const std::string& localPath) {
  if (!handle_) return Refused("Not connected");
  if (remoteName.empty() || HoldsLineBreak(remoteName)) return Refused("Not a remote file name: " + remoteName);
  Operation get;
  get.receiveLimit = kMaxDownloadBytes;
  PrepareHandle(UrlFor(remoteName));
  Curl().easySetopt(Handle(handle_), CURLOPT_WRITEFUNCTION, &Operation::Write);
  Curl().easySetopt(Handle(handle_), CURLOPT_WRITEDATA, &get);
  FtpResult result = Perform(get);
  // Checked before the result: the stopped transfer comes back as a local write error, which would
  // hide the real reason.
  if (get.overLimit) return Refused(remoteName + " is larger than this program takes from an adapter");
  if (!result) return result;
  // Reached only with the complete content, so a failed download leaves an existing local file as
  // it was.
  const FileResult saved = WriteFileAtomically(localPath, get.received.data(), get.received.size());
  if (!saved) return LocalFileFailure("Cannot write", localPath, saved.error);
  return result;
}

FtpResult FtpSession::GetIntoFolder(const std::string& listedName, const std::string& folder) {
  const std::string localName = LocalNameFromListing(listedName);
  if (localName.empty()) return Refused("Not a file name: " + listedName);
  const bool endsWithSeparator = !folder.empty() && folder.back() == '/';
  // The server is asked for the name as it listed it, while the local file gets the last part
  // alone. Folders "/tmp/in" and "/tmp/in/" both lead to "/tmp/in/A.CFG".
  return Get(listedName, folder + (endsWithSeparator ? "" : "/") + localName);
}

FtpResult FtpSession::List(std::vector<std::string>& names) {
  // Cleared first, so the caller finds no names from an earlier listing after a failure.
  names.clear();
  if (!handle_) return Refused("Not connected");
  Operation list;
  list.receiveLimit = kMaxListingBytes;
  PrepareHandle(UrlFor(""));
  CURL* curl = Handle(handle_);
  // Makes libcurl send NLST, which returns bare names, instead of LIST with its server-dependent
  // columns.
  Curl().easySetopt(curl, CURLOPT_DIRLISTONLY, 1L);
  Curl().easySetopt(curl, CURLOPT_WRITEFUNCTION, &Operation::Write);
  Curl().easySetopt(curl, CURLOPT_WRITEDATA, &list);
  FtpResult result = Perform(list);
  if (list.overLimit) return Refused("The directory listing is longer than this program takes");
  if (result) names = SplitNames(list.received);
  return result;
}

// Sends the command as a quoted one after the login, with no transfer to follow, so the last reply
// taken is the answer to it.
FtpResult FtpSession::Site(const std::string& command) {
  if (!handle_) return Refused("Not connected");
  if (command.empty() || HoldsLineBreak(command)) return Refused("Not a SITE command: " + command);
  Operation site;
  site.quote = Curl().slistAppend(nullptr, ("SITE " + command).c_str());
  PrepareHandle(UrlFor(""));
  Curl().easySetopt(Handle(handle_), CURLOPT_NOBODY, 1L);
  Curl().easySetopt(Handle(handle_), CURLOPT_QUOTE, site.quote);
  FtpResult result = Perform(site);
  // libcurl fails a quoted command from 400 upwards only. A reply such as 350 therefore arrives as
  // a success and is turned into a failure here.
  if (result && lastReplyCode_ / 100 != 2) {
    result.failure = FtpFailure::kReply;
    result.message = lastReply_;
  }
  return result;
}

// An empty name gives the URL of the login directory, used for logging in, listing and SITE.
std::string FtpSession::UrlFor(std::string_view remoteName) const {
  std::string url = "ftp://" + settings_.host + ":" + std::to_string(settings_.port) + "/";
  if (!remoteName.empty()) {
    // Keeps characters of the name from being read as URL syntax: "A#1.CFG" becomes "A%231.CFG"
    // instead of losing all from the "#". The length is passed because a view need not end in a
    // zero.
    char* escaped = Curl().easyEscape(Handle(handle_), remoteName.data(), static_cast<int>(remoteName.size()));
    if (escaped) url += escaped;
    Curl().free(escaped);
  }
  return url;
}

// Must run before an operation sets its own options, as the reset erases them. It also clears
// those of the operation before, so an upload flag or a quote list does not leak into the next
// one.
void FtpSession::PrepareHandle(const std::string& url) {
  CURL* curl = Handle(handle_);
  // A reset keeps the cached connection, so the operations of one session share one login.
  Curl().easyReset(curl);
  const FtpTimeouts& t = settings_.timeouts;
  Curl().easySetopt(curl, CURLOPT_URL, url.c_str());
  Curl().easySetopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
  Curl().easySetopt(curl, CURLOPT_USERNAME, settings_.login.user.c_str());
  Curl().easySetopt(curl, CURLOPT_PASSWORD, settings_.login.password.c_str());
  // Keeps libcurl from using signals for its time-outs, which would disturb a program with several
  // threads.
  Curl().easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
  Curl().easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t.connectMs));
  Curl().easySetopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(t.listenMs));
  Curl().easySetopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, WholeSecondsAtLeast(t.readMs));
  // Less than one byte a second for the transfer time ends the operation. This also covers
  // transfers of unknown size, such as listings, which Progress does not judge.
  Curl().easySetopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  Curl().easySetopt(curl, CURLOPT_LOW_SPEED_TIME, WholeSecondsAtLeast(t.transferMs));
  // The adapters' service is spoken to with the classic PASV and PORT, not their extended forms.
  Curl().easySetopt(curl, CURLOPT_FTP_USE_EPSV, 0L);
  Curl().easySetopt(curl, CURLOPT_FTP_USE_EPRT, 0L);
  // Null means passive mode. The "-" asks for active mode, with the PORT address taken from the
  // control connection.
  Curl().easySetopt(curl, CURLOPT_FTPPORT, settings_.passive ? nullptr : "-");
  Curl().easySetopt(curl, CURLOPT_HEADERFUNCTION, &FtpSession::OnReplyLine);
  Curl().easySetopt(curl, CURLOPT_HEADERDATA, this);
}

FtpResult FtpSession::Perform(Operation& operation) {
  CURL* curl = Handle(handle_);
  operation.stallLimit = std::chrono::milliseconds(settings_.timeouts.transferMs);
  // Lets Outcome tell a reply that came during this operation from an older one.
  operation.repliesBefore = repliesTaken_;
  // Progress is not called at all while NOPROGRESS keeps its default.
  Curl().easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
  Curl().easySetopt(curl, CURLOPT_XFERINFOFUNCTION, &Operation::Progress);
  Curl().easySetopt(curl, CURLOPT_XFERINFODATA, &operation);
  const CURLcode code = Curl().easyPerform(curl);
  // Must come before Disconnect: NetworkFailure still asks the handle for the errno and the
  // connect time.
  FtpResult result = Outcome(code, operation);
  // After a network error the connection is gone, and a refused login leaves no session: either way
  // the caller connects again.
  if (result.failure == FtpFailure::kNetwork || (!result && operation.login)) Disconnect();
  return result;
}

std::size_t FtpSession::OnReplyLine(char* data, std::size_t size, std::size_t count, void* session) {
  static_cast<FtpSession*>(session)->TakeReplyLine(std::string_view(data, size * count));
  // Any other count would make libcurl abort the transfer.
  return size * count;
}

void FtpSession::TakeReplyLine(std::string_view line) {
  std::string reply;
  // Lines are collected until a reply is whole, so one of several lines counts once and replaces
  // the last reply in one step.
  if (!replies_.Take(line, reply)) return;
  std::erase(reply, '\r');
  while (!reply.empty() && reply.back() == '\n') reply.pop_back();
  // Text without a valid code gives 0, which no caller takes for a success or a refusal by the
  // server.
  lastReplyCode_ = std::max(FtpReplyCode(reply), 0);
  lastReply_ = std::move(reply);
  ++repliesTaken_;
}

// Sorts libcurl's codes by what the caller can do: connect again, look at the server's reply, or
// look at the local file.
FtpResult FtpSession::Outcome(int curlCode, const Operation& operation) {
  FtpResult result;
  result.replyCode = lastReplyCode_;
  switch (curlCode) {
    case CURLE_OK:
      return result;
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return NetworkFailure(curlCode, operation);
    case CURLE_PARTIAL_FILE:
      // Also the server's own refusal of a transfer it has taken ("451 ..." after the data): then its
      // reply says what went wrong, not a connection that broke off.
      if (repliesTaken_ > operation.repliesBefore && lastReplyCode_ >= 400) return ReplyFailure(curlCode);
      return NetworkFailure(curlCode, operation);
    case CURLE_ABORTED_BY_CALLBACK:
      // Read aborts with this same code, so the flag decides between a stalled connection and a
      // local file that could not be read.
      if (operation.stalled) return NetworkFailure(curlCode, operation);
      [[fallthrough]];
    case CURLE_READ_ERROR:
    case CURLE_WRITE_ERROR:
      // Only the read and write callbacks stop a transfer; the operation tells what failed.
      result.failure = FtpFailure::kLocalFile;
      result.message = Curl().easyStrerror(static_cast<CURLcode>(curlCode));
      return result;
    // The remaining codes, such as a denied login or a missing remote file, are mostly the
    // server's answers, so its last reply is the best explanation.
    default:
      return ReplyFailure(curlCode);
  }
}

FtpResult FtpSession::ReplyFailure(int curlCode) const {
  FtpResult result;
  result.failure = FtpFailure::kReply;
  result.replyCode = lastReplyCode_;
  // Without any reply there is just libcurl's own text to show.
  result.message = lastReply_.empty() ? Curl().easyStrerror(static_cast<CURLcode>(curlCode)) : lastReply_;
  return result;
}

FtpResult FtpSession::NetworkFailure(int curlCode, const Operation& operation) {
  FtpResult result;
  result.failure = FtpFailure::kNetwork;
  result.replyCode = lastReplyCode_;
  long osError = 0;
  Curl().easyGetinfo(Handle(handle_), CURLINFO_OS_ERRNO, &osError);
  result.osError = static_cast<int>(osError);
  // Comes first because a stall was ended by our own callback, so neither the code nor the errno
  // speaks of a time-out.
  if (operation.stalled) {
    result.osError = ETIMEDOUT;
    result.message = "The data transfer stalled";
  } else if (curlCode == CURLE_OPERATION_TIMEDOUT || curlCode == CURLE_FTP_ACCEPT_TIMEOUT) {
    result.osError = ETIMEDOUT;
    double connectSeconds = 0;
    Curl().easyGetinfo(Handle(handle_), CURLINFO_CONNECT_TIME, &connectSeconds);
    // A connect time of 0 means that the TCP connection never came about. Only then does the
    // system's connection time-out text fit; otherwise the server was reached but stayed silent.
    const bool neverConnected = operation.login && connectSeconds == 0;
    result.message = curlCode == CURLE_FTP_ACCEPT_TIMEOUT ? "The server did not open the data connection in time"
                     : neverConnected                     ? std::strerror(ETIMEDOUT)
                                                          : "The server did not answer in time";
  } else if (result.osError != 0) {
    result.message = std::strerror(result.osError);
  } else {
    // No errno and no time-out: the other side ended the connection in an orderly way.
    result.message = "The server closed the connection";
  }
  return result;
}

}  // namespace cvx
