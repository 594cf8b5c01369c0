// The floor for a request served under Wine: read the request head from
// standard input, write a fixed 404 reply, end.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

int main() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  std::string head;
  int c;
  while ((c = std::getchar()) != EOF) {
    head += static_cast<char>(c);
    if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) break;
  }
  static const char kReply[] =
      "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Type: text/plain\r\n"
      "Vantorel-Plugin-Broker-Path: /errors\r\nVantorel-Plugin-Error-Code: ErrInvalidPluginPath\r\n"
      "X-Request-Id: \r\n\r\nErrInvalidPluginPath";
  std::fwrite(kReply, 1, sizeof kReply - 1, stdout);
  std::fflush(stdout);
  return 0;
}
