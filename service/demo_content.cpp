// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "demo_content.h"

namespace devservice {

// Supplies the fixed starter content as two lists, each a function-local static that is built on
// the first call and handed out by const reference, so later calls return the same objects without
// copying. Note paths are relative and use forward slashes, and the notes link to one another
// through them, so renaming one means changing the links in the others as well. DevService::start
// reads demoMemories for each user that the store reports as newly added.
const std::vector<DemoNote>& demoNotes() {
    // Adjacent literals join into one string, so every markdown line needs its own "\n", and a
    // sentence split across two literals needs the space at the end of the first. Relative links
    // start from the folder of the note that holds them: "../journal/2024-05-02.md" in
    // projects/meeting-notes.md leads to journal/2024-05-02.md.
    static const std::vector<DemoNote> notes = {
        {QStringLiteral("welcome.md"),
         QStringLiteral("# Welcome to Tarvo\n"
                        "\n"
                        "These notes live in the development service's data folder. Open a "
                        "folder, follow a link, tick a box or edit a note as raw markdown.\n"
                        "\n"
                        "- The tasks of the launch: [Launch Plan](projects/launch-plan.md)\n"
                        "- Notes with links: [[Projects/Meeting Notes]]\n"
                        "- A journal entry with front matter: "
                        "[2024-05-02](journal/2024-05-02.md)\n"
                        "\n"
                        "Type /help in the chat to see what the assistant can do.\n")},
        {QStringLiteral("projects/launch-plan.md"),
         QStringLiteral("# Launch Plan\n"
                        "\n"
                        "## Before the launch\n"
                        "\n"
                        "- [x] Write the announcement\n"
                        "- [x] Book the meeting room\n"
                        "- [ ] Review the release notes\n"
                        "- [ ] Send the invitations\n"
                        "\n"
                        "## On the day\n"
                        "\n"
                        "- [ ] Open the doors at **9:00**\n"
                        "- [ ] Demo the *new* notes panel\n"
                        "\n"
                        "See the [meeting notes](meeting-notes.md) for who does what.\n")},
        {QStringLiteral("projects/meeting-notes.md"),
         QStringLiteral("# Meeting Notes\n"
                        "\n"
                        "## Links\n"
                        "\n"
                        "- Relative, same folder: [the launch plan](./launch-plan.md)\n"
                        "- Relative, one folder up: [the welcome note](../welcome.md)\n"
                        "- Into another folder: [the journal](../journal/2024-05-02.md)\n"
                        "- Wiki link in this folder: [[Launch Plan]]\n"
                        "- Wiki link to a note that does not exist yet: [[Ideas]]\n"
                        "- Outside: https://doc.qt.io/qt-6/\n"
                        "\n"
                        "## Decisions\n"
                        "\n"
                        "1. Ship on Friday\n"
                        "2. Keep the old importer\n"
                        "   1. until June\n")},
        {QStringLiteral("journal/2024-05-02.md"),
         QStringLiteral("---\n"
                        "title: A day of testing\n"
                        "tags: [journal, testing]\n"
                        "mood: good\n"
                        "---\n"
                        "\n"
                        "# Thursday\n"
                        "\n"
                        "The front matter above is hidden in the notes panel.\n"
                        "\n"
                        "> Testing shows the presence, not the absence of bugs.\n"
                        "\n"
                        "```\n"
                        "ctest --output-on-failure\n"
                        "```\n")},
    };
    return notes;
}

// The order matters: DevService::start dates the entries from the size of this list, counting
// down. With two entries the first is stamped two days ago and the second one day ago, so the list
// runs from oldest to newest, and an entry added at the end moves the earlier ones back a day.
const std::vector<QString>& demoMemories() {
    static const std::vector<QString> memories = {
        QStringLiteral("Prefers short answers with an example."),
        QStringLiteral("Works on the Tarvo desktop client and tests it with the development "
                       "service."),
    };
    // The reference stays valid after the call because the list is static.
    return memories;
}

} // namespace devservice
