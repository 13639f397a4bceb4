/*
 * Turns a script body into Stmt records by matching each trimmed line against fixed regular
 * expressions for the few statement forms the client writes. parseScript splits the body into
 * lines, numbering them from 2 because the prefix line is 1, and hands each one to parseLine.
 * parseLine tries, in order, the try-wrapped DNS cmdlet, the bare DNS cmdlet, the flush line,
 * output, error, throw, exit and sleep. String arguments go through parseStringExpr, which undoes
 * doubled quotes and repetition. The first line that matches nothing stops the parse and is
 * returned as text.
 */
#include <regex>
#include <sstream>

#include "tools/ps-sim/sim.h"

namespace vx::sim {
namespace {

using Kind = Stmt::Kind;

// A single-quoted PowerShell string ('' stands for one quote), or one repeated: 'ab' * N, in
// parentheses or not.
bool parseStringExpr(const std::string& s, std::string& out) {
  // Example: ('ab''c' * 3) matches with lit ab''c and times 3, giving ab'c three times; the count
  // has at most eight digits.
  static const std::regex repeat(R"(^\(?'((?:[^']|'')*)' \* (\d{1,8})\)?$)");
  std::smatch m;
  std::string lit;
  long times = 1;
  if (std::regex_match(s, m, repeat)) {
    lit = m[1];
    times = std::stol(m[2]);
  } else if (s.size() >= 2 && s.front() == '\'' && s.back() == '\'') {
    lit = s.substr(1, s.size() - 2);
  } else {
    return false;
  }
  std::string text;
  for (std::size_t i = 0; i < lit.size(); ++i) {
    if (lit[i] == '\'') {
      // A lone quote inside the literal, as in 'a'b', rejects the whole expression instead of
      // ending the string.
      if (i + 1 >= lit.size() || lit[i + 1] != '\'') return false;
      ++i;
    }
    text += lit[i];
  }
  out.clear();
  for (long i = 0; i < times; ++i) out += text;
  return true;
}

std::vector<std::string> quotedItems(const std::string& list) {
  std::vector<std::string> items;
  // Items cannot hold a quote, so 'a','b' yields a and b; the set pattern has already refused
  // anything else.
  static const std::regex item("'([^']*)'");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), item); it != std::sregex_iterator();
       ++it) {
    items.push_back((*it)[1]);
  }
  return items;
}

// The DNS cmdlet lines the client writes; true when line is one of them.
bool parseDnsCmdlet(const std::string& line, Stmt& st) {
  static const std::regex set(
      R"(^Set-DnsClientServerAddress -InterfaceIndex (\d{1,10}) -ServerAddresses @\(('[^']*'(?:,'[^']*')*)\)$)");
  static const std::regex reset(
      R"(^Set-DnsClientServerAddress -InterfaceIndex (\d{1,10}) -ResetServerAddresses$)");
  std::smatch m;
  if (std::regex_match(line, m, set)) {
    st.kind = Kind::SetServers;
    st.idx = std::stoll(m[1]);
    st.servers = quotedItems(m[2]);
    return true;
  }
  if (std::regex_match(line, m, reset)) {
    st.kind = Kind::ResetServers;
    st.idx = std::stoll(m[1]);
    return true;
  }
  return false;
}

bool parseLine(const std::string& line, Stmt& st) {
  static const std::regex tryLine(R"(^try \{ (.+) \} catch \{\}$)");
  static const std::regex writeOut(R"(^Write-Output (.+)$)");
  static const std::regex writeErr(R"(^\[Console\]::Error\.WriteLine\((.+)\)$)");
  static const std::regex exitLine(R"(^exit (\d{1,9})$)");
  static const std::regex throwLine(R"(^throw (.+)$)");
  static const std::regex sleepLine(R"(^Start-Sleep -Milliseconds (\d{1,9})$)");
  std::smatch m;
  if (std::regex_match(line, m, tryLine)) {
    st.inTry = true;
    // Only a DNS cmdlet may sit inside try; inTry stays set when this fails, but the false return
    // ends the parse anyway.
    return parseDnsCmdlet(m[1], st);
  }
  if (parseDnsCmdlet(line, st)) return true;
  if (line == "Clear-DnsClientCache; ipconfig /flushdns | Out-Null") {
    st.kind = Kind::Flush;
    return true;
  }
  if (std::regex_match(line, m, writeOut)) {
    st.kind = Kind::WriteOut;
    return parseStringExpr(m[1], st.text);
  }
  if (std::regex_match(line, m, writeErr)) {
    st.kind = Kind::WriteErr;
    return parseStringExpr(m[1], st.text);
  }
  if (std::regex_match(line, m, throwLine)) {
    st.kind = Kind::Throw;
    return parseStringExpr(m[1], st.text);
  }
  if (std::regex_match(line, m, exitLine)) {
    st.kind = Kind::Exit;
    st.number = std::stoi(m[1]);
    return true;
  }
  if (std::regex_match(line, m, sleepLine)) {
    st.kind = Kind::Sleep;
    st.number = std::stoi(m[1]);
    return true;
  }
  return false;
}

}  // namespace

std::string parseScript(const std::string& body, std::vector<Stmt>& out) {
  std::istringstream in(body);
  std::string raw;
  int lineNo = 1;  // the prefix line
  while (std::getline(in, raw)) {
    ++lineNo;
    // PowerShell takes a stray CR (from CR CR LF) as white space at the end of the line.
    std::string line = raw;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.pop_back();
    }
    // Blank lines, including ones of only spaces or tabs, are skipped but still counted, so later
    // line numbers match the file.
    if (line.empty()) continue;
    Stmt st;
    st.line = lineNo;
    st.source = line;
    if (!parseLine(line, st)) return "line " + std::to_string(lineNo) + ": " + line;
    out.push_back(st);
  }
  return "";
}

}  // namespace vx::sim
