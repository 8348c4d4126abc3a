#pragma once

#include <QByteArray>

// What notarytool and stapler print, in the forms the tools use today.
namespace NotaryTranscripts {

inline const QByteArray submitHead =
    "Conducting pre-submission checks for My App.zip and initiating connection to the Apple notary service...\n"
    "Submission ID received\n"
    "  id: 2efe2717-52ef-43a5-96dc-0797e4ca1041\n";
inline const QByteArray uploaded =
    "Upload progress: 100.00% (1.20 MB of 1.20 MB)\n"
    "Successfully uploaded file\n"
    "  id: 2efe2717-52ef-43a5-96dc-0797e4ca1041\n"
    "  path: /Users/dev/My App.zip\n"
    "Waiting for processing to complete.\n";
inline const QByteArray progress = "Current status: In Progress....";
inline QByteArray finalBlock(const QByteArray &status) {
    return "Current status: " + status + "....Processing complete\n"
           "  id: 2efe2717-52ef-43a5-96dc-0797e4ca1041\n"
           "  status: " + status + "\n";
}
inline const QByteArray stapled =
    "Processing: /Users/dev/My App.zip\nProcessing: /Users/dev/My App.zip\nThe staple and validate action worked!\n";

}
