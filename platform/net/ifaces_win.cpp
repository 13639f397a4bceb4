// clang-format off
// The order matters: netioapi.h, which iphlpapi.h pulls in, declares the notices and the route
// table only after ws2ipdef.h, which comes with ws2tcpip.h.
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <netioapi.h>
// clang-format on

#include <memory>

#include "platform/net/ifaces.h"
#include "platform/scoped_handle_win.h"
#include "platform/utf16_win.h"

namespace vx {
namespace {

std::string addressText(const sockaddr* sa) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (sa->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
  } else if (sa->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, buf, sizeof buf);
  }
  return buf;
}

// Interface and IPv4 route notices, both handed to one callback. A handle left null (the call
// failed, or a stub such as Wine's accepted it without a handle) needs no cancelling.
class NotifyListener : public NetChangeListener {
 public:
  explicit NotifyListener(std::function<void()> onChange) : onChange_(std::move(onChange)) {}
  ~NotifyListener() override {
    // Cancelling waits for a callback that is running, so none outlives the object.
    if (interfaces_) CancelMibChangeNotify2(interfaces_);
    if (routes_) CancelMibChangeNotify2(routes_);
  }
  bool subscribe() {
    bool ifOk = NotifyIpInterfaceChange(AF_UNSPEC, &NotifyListener::onInterface, this, FALSE,
                                        &interfaces_) == NO_ERROR;
    bool routeOk =
        NotifyRouteChange2(AF_INET, &NotifyListener::onRoute, this, FALSE, &routes_) == NO_ERROR;
    return ifOk || routeOk;
  }

 private:
  static VOID WINAPI onInterface(PVOID self, PMIB_IPINTERFACE_ROW, MIB_NOTIFICATION_TYPE) {
    static_cast<NotifyListener*>(self)->onChange_();
  }
  static VOID WINAPI onRoute(PVOID self, PMIB_IPFORWARD_ROW2, MIB_NOTIFICATION_TYPE) {
    static_cast<NotifyListener*>(self)->onChange_();
  }

  std::function<void()> onChange_;
  HANDLE interfaces_ = nullptr;
  HANDLE routes_ = nullptr;
};

// Keeps Winsock started for the socket calls of one function.
struct Winsock {
  bool ok;
  Winsock() {
    WSADATA d;
    ok = WSAStartup(MAKEWORD(2, 2), &d) == 0;
  }
  ~Winsock() {
    if (ok) WSACleanup();
  }
};

}  // namespace

std::optional<std::vector<NetInterface>> listNetInterfaces() {
  ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  ULONG size = 16 * 1024;
  std::unique_ptr<char[]> buf;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  // The table can grow between the two calls; retry a few times with the size asked for.
  for (int tries = 0; tries < 4 && rc == ERROR_BUFFER_OVERFLOW; ++tries) {
    buf.reset(new char[size]);
    rc = GetAdaptersAddresses(AF_UNSPEC, flags, nullptr,
                              reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.get()), &size);
  }
  if (rc == ERROR_NO_DATA) return std::vector<NetInterface>{};
  if (rc != NO_ERROR) return std::nullopt;
  std::vector<NetInterface> list;
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.get()); a; a = a->Next) {
    NetInterface i;
    i.index = a->IfIndex ? a->IfIndex : a->Ipv6IfIndex;
    i.name = a->FriendlyName ? narrow(a->FriendlyName) : std::string();
    i.up = a->OperStatus == IfOperStatusUp;
    for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
      std::string text = addressText(u->Address.lpSockaddr);
      if (!text.empty()) i.addresses.push_back(text);
    }
    list.push_back(i);
  }
  return list;
}

std::optional<std::vector<std::int64_t>> defaultRouteInterfaces() {
  PMIB_IPFORWARD_TABLE2 table = nullptr;
  if (GetIpForwardTable2(AF_INET, &table) != NO_ERROR) return std::nullopt;
  std::vector<std::int64_t> out;
  for (ULONG i = 0; i < table->NumEntries; ++i) {
    const MIB_IPFORWARD_ROW2& row = table->Table[i];
    if (row.DestinationPrefix.PrefixLength == 0) out.push_back(row.InterfaceIndex);
  }
  FreeMibTable(table);
  return out;
}

std::unique_ptr<NetChangeListener> listenNetChanges(std::function<void()> onChange) {
  auto listener = std::make_unique<NotifyListener>(std::move(onChange));
  if (!listener->subscribe()) return nullptr;
  return listener;
}

std::string udpLocalAddress(const std::string& ipv4, std::uint16_t port) {
  Winsock ws;
  if (!ws.ok) return "";
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  if (inet_pton(AF_INET, ipv4.c_str(), &to.sin_addr) != 1) return "";
  ScopedSocket s(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
  if (!s.valid()) return "";
  std::string result;
  sockaddr_in local{};
  int len = sizeof local;
  if (connect(s.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
      getsockname(s.get(), reinterpret_cast<sockaddr*>(&local), &len) == 0) {
    result = addressText(reinterpret_cast<sockaddr*>(&local));
  }
  return result;
}

}  // namespace vx
