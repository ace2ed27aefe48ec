// The phone's Wi-Fi address, read from what the phone's `ip` prints. Pure: no I/O here. Only a
// plain unicast IPv4 address is ever taken from a phone's answer; anything else gives "".
#pragma once
#include <string>
#include <string_view>

namespace phone_address {

// The port the program asks a phone's adbd to listen on (`tcpip:5555`) and connects to.
constexpr int kAdbTcpPort = 5555;

// "192.168.1.23": four decimal numbers 0-255 without leading zeros, the first 1-223 (no
// "this network", multicast or reserved addresses). Loopback is taken (the tests' phones use it).
bool IsUsableIpv4(std::string_view text);

// The first usable address of wlan0 in the answer to `ip -f inet addr show wlan0`:
//
//   27: wlan0: <BROADCAST,MULTICAST,UP,LOWER_UP> mtu 1500 qdisc mq state UP group default qlen 3000
//       inet 192.168.1.23/24 brd 192.168.1.255 scope global wlan0
//          valid_lft forever preferred_lft forever
//
// "" when there is none (Wi-Fi off prints nothing; an unknown device prints
// `Device "wlan0" does not exist.`).
std::string FromAddrShow(std::string_view text);

// The source address of the first route through wlan0 in the answer to `ip route`:
//
//   192.168.1.0/24 dev wlan0 proto kernel scope link src 192.168.1.23
//
// "" when no usable one is there.
std::string FromRoutes(std::string_view text);

// "192.168.1.23:5555", the serial the adb server gives the phone on the network.
std::string NetworkSerial(const std::string& address);

}  // namespace phone_address
