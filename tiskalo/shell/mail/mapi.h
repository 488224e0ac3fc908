// mapi.h - recipients and the mail message record of the print bridge.
//
// A recipient list ("a@b.hr; Ana Horvat <ana@c.hr>, x@d.hr (Ured)") splits
// at "," and ";" outside double quotes; each piece is trimmed and parsed as
// "name <address>", "address (name)" or a bare address (then also the
// name). Pieces without an address are dropped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tiskalo::mail {

class CMapi {
 public:
  struct CRecipient {
    std::string address;
    std::string name;
    static CRecipient Parse(std::string_view text);
    bool operator==(const CRecipient&) const = default;
  };

  enum RecipientClass { kTo = 1, kCc = 2, kBcc = 3 };

  struct CMessage {
    std::vector<CRecipient> to, cc, bcc;
    std::string subject;
    std::string body;
    std::vector<std::string> attachments;       // paths
    std::vector<std::string> attachmentTitles;  // parallel; empty: the file's own name
    // Parses `list` and appends to To (1 or any other value), Cc (2) or Bcc (3).
    void AddRecipients(std::string_view list, int recipientClass);
  };

  static void ParseRecipientList(std::string_view text, std::vector<CRecipient>& out);
};

// Blanks (space, tab) cut from both ends.
std::string_view TrimBlanks(std::string_view text);

}  // namespace tiskalo::mail
