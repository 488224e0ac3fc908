// mail_fakes.h - recording stand-ins for the mail programs and a parser of
// what they received.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tiskalo/engine/job/tests/job_fakes.h"

namespace tiskalo::test {

// Writes an executable shell script.
inline std::string WriteScript(const TempFolder& dir, const std::string& name, const std::string& body) {
  const std::string path = dir.Write(name, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
  return path;
}

// A program that records its arguments (NUL-separated) into `argsFile` and
// its standard input into `inputFile`.
inline std::string RecordingProgram(const TempFolder& dir, const std::string& name, int status = 0) {
  return WriteScript(dir, name,
                     "printf '%s\\0' \"$@\" > '" + dir.File(name + ".args") + "'\n" + "cat > '" +
                         dir.File(name + ".in") + "'\n" + "exit " + std::to_string(status) + "\n");
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> RecordedArgs(const TempFolder& dir, const std::string& name) {
  std::vector<std::string> args;
  std::string all = ReadAll(dir.File(name + ".args"));
  std::size_t start = 0;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i] == '\0') {
      args.push_back(all.substr(start, i - start));
      start = i + 1;
    }
  return args;
}

// Python's email package reads a message file; prints one "key: value" per
// line: to, cc, subject, then "attachment: name size sha" per attachment and
// "body: text".
inline std::string ParseWithPython(const std::string& messageFile) {
  const std::string script =
      "import sys, email, hashlib\n"
      "from email import policy\n"
      "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=policy.default)\n"
      "print('to:', m['To'])\n"
      "print('cc:', m['Cc'])\n"
      "print('subject:', m['Subject'])\n"
      "for part in m.iter_attachments():\n"
      "    data = part.get_payload(decode=True)\n"
      "    print('attachment:', part.get_filename(), part.get_content_type(), len(data), hashlib.sha256(data).hexdigest())\n"
      "body = m.get_body(('plain',))\n"
      "print('body:', body.get_content().strip() if body else '')\n";
  std::string out;
  const std::string py = messageFile + ".py";
  std::ofstream(py) << script;
  FILE* f = popen(("/usr/bin/python3 " + py + " '" + messageFile + "' 2>&1").c_str(), "r");
  char buf[4096];
  std::size_t n;
  while (f && (n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  if (f) pclose(f);
  std::remove(py.c_str());
  return out;
}

inline std::string Sha256(const std::string& path) {
  std::string out;
  FILE* f = popen(("sha256sum '" + path + "'").c_str(), "r");
  char buf[256];
  std::size_t n;
  while (f && (n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  if (f) pclose(f);
  return out.substr(0, 64);
}

}  // namespace tiskalo::test
