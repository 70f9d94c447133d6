// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "chat/chat_message.h"

#include <QUuid>

#include <algorithm>

namespace {

// The types that an entry names by their index; any other one is kept in the entry's extras.
const std::array<QString, 9>& knownTypes() {
    // An entry stores a position in this array as its type number: "user" is 0,
    // "compressed_context" is 8. The array is static because type() returns references into it.
    static const std::array<QString, 9> types = {
        QStringLiteral("user"),
        QStringLiteral("assistant"),
        QStringLiteral("assistant_streaming"),
        QStringLiteral("tool_request"),
        QStringLiteral("tool_result"),
        QStringLiteral("tool_approval_request"),
        QStringLiteral("error"),
        QStringLiteral("info"),
        QStringLiteral("compressed_context"),
    };
    return types;
}

// Must equal the size of knownTypes(): type() uses each lower number as an index into that array.
constexpr std::uint8_t kOtherType = 9;

// Every character that an ISO 8601 time stamp of the service can hold, one per four bits.
constexpr std::array<char16_t, 16> kTimestampAlphabet = {
    u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u'-', u':', u'T', u'Z', u'.', u'+'};

// Gives the character's position in the alphabet, 0 to 15, or -1 when it has none: '-' gives 10,
// 'T' gives 12.
int timestampCode(QChar character) {
    const auto found =
        std::find(kTimestampAlphabet.begin(), kTimestampAlphabet.end(), character.unicode());
    return found == kTimestampAlphabet.end() ? -1
                                             : static_cast<int>(found - kTimestampAlphabet.begin());
}

} // namespace

void EntryChanges::mark(const ChatMessage* entry) {
    // Read before the insert, since the insert makes the set non-empty. Later marks stay silent
    // until both the set and the flag are cleared.
    const bool first = isEmpty();
    changed.insert(entry);
    if (first && onFirstChange)
        onFirstChange();
}

void EntryChanges::markList() {
    const bool first = isEmpty();
    listChanged = true;
    if (first && onFirstChange)
        onFirstChange();
}

ChatMessage::ChatMessage(ChatMessageFields fields)
    : text_(std::move(fields.text))
    , isUser_(fields.isUser) {
    storeType(fields.type);
    storeTimestamp(std::move(fields.timestamp));
    // A plain entry skips this block, so it allocates no extras.
    if (fields.toolInfo || fields.approvalData || fields.tokenUsage) {
        Extras& more = extras();
        more.toolInfo = std::move(fields.toolInfo);
        more.approvalData = std::move(fields.approvalData);
        more.tokenUsage = std::move(fields.tokenUsage);
    }
    // A given id wins over `freshId`.
    if (fields.id) {
        extras().id = std::move(fields.id);
    } else {
        freshIdDue_ = fields.freshId;
    }
}

// The copy also takes the change list and the revision, so later changes to it are marked there
// under its own address.
ChatMessage::ChatMessage(const ChatMessage& other)
    : text_(other.text_)
    , changes_(other.changes_)
    , revision_(other.revision_)
    , timestampNibbles_(other.timestampNibbles_)
    , timestampLength_(other.timestampLength_)
    , type_(other.type_)
    , isUser_(other.isUser_) {
    // The copy has the original's id, so a due one is made first.
    other.id();
    // Checked only after the id() call, which may itself have created the extras.
    if (other.extras_) {
        extras_ = std::make_unique<Extras>(*other.extras_);
    }
}

ChatMessage& ChatMessage::operator=(const ChatMessage& other) {
    if (this != &other) {
        // The full copy is made before anything here is replaced, so an exception while copying
        // leaves this entry as it was.
        ChatMessage copy(other);
        *this = std::move(copy);
    }
    return *this;
}

ChatMessage::~ChatMessage() = default;

// Const because id() creates the extras from a const entry. Readers that can do without them test
// `extras_` first.
ChatMessage::Extras& ChatMessage::extras() const {
    if (!extras_) {
        extras_ = std::make_unique<Extras>();
    }
    return *extras_;
}

const QString& ChatMessage::type() const {
    if (type_ < kOtherType) {
        return knownTypes()[type_];
    }
    static const QString none;
    return extras_ ? extras_->type : none;
}

std::optional<QString> ChatMessage::id() const {
    if (freshIdDue_) {
        freshIdDue_ = false;
        extras().id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    return knownId();
}

bool ChatMessage::hasId(const QString& id) const {
    return !freshIdDue_ && extras_ && extras_->id == id;
}

std::optional<QString> ChatMessage::knownId() const {
    if (freshIdDue_ || !extras_) {
        return std::nullopt;
    }
    return extras_->id;
}

std::optional<QString> ChatMessage::timestamp() const {
    if (timestampLength_ == kNoTimestamp) {
        return std::nullopt;
    }
    if (timestampLength_ == kTimestampInExtras) {
        return extras_ ? extras_->timestamp : std::nullopt;
    }
    // The two special values are ruled out above because they contain the space bit as well. A
    // stored 0x5A means 26 characters with spaces: 0x5A without 0x40 is 26.
    const int length = timestampLength_ & ~kSpacesForT;
    QString text(length, Qt::Uninitialized);
    QChar* at = text.data();
    for (int i = 0; i < length; ++i) {
        const std::uint8_t pair = timestampNibbles_[static_cast<std::size_t>(i / 2)];
        at[i] = kTimestampAlphabet[static_cast<std::size_t>(i % 2 == 0 ? pair & 0xF : pair >> 4)];
    }
    if (timestampLength_ & kSpacesForT) {
        // Replacing every 'T' is right because storeTimestamp never packs a text that holds both a
        // 'T' and a space.
        text.replace(QLatin1Char('T'), QLatin1Char(' '));
    }
    return text;
}

void ChatMessage::storeType(const QString& type) {
    const auto& known = knownTypes();
    const auto found = std::find(known.begin(), known.end(), type);
    if (found != known.end()) {
        type_ = static_cast<std::uint8_t>(found - known.begin());
        if (extras_) {
            extras_->type.clear();
        }
        return;
    }
    type_ = kOtherType;
    extras().type = type;
}

void ChatMessage::storeTimestamp(std::optional<QString> timestamp) {
    // Drops the old unpacked stamp first, so none lingers when the new one packs or is absent.
    if (extras_) {
        extras_->timestamp.reset();
    }
    if (!timestamp) {
        timestampLength_ = kNoTimestamp;
        return;
    }
    // Starts at zero because the codes are OR-ed in. It is a local array, so a text that fails
    // halfway leaves the member untouched.
    std::array<std::uint8_t, 16> nibbles{};
    const bool spaced = timestamp->contains(QLatin1Char(' '));
    bool packs = timestamp->size() <= 2 * static_cast<qsizetype>(nibbles.size()) &&
                 !(spaced && timestamp->contains(QLatin1Char('T')));
    for (qsizetype i = 0; packs && i < timestamp->size(); ++i) {
        const QChar character = timestamp->at(i);
        const int code =
            timestampCode(character == QLatin1Char(' ') ? QLatin1Char('T') : character);
        packs = code >= 0;
        if (packs) {
            // The even character takes the low half of the byte, the odd one the high half: "2024"
            // becomes 0x02, 0x42.
            nibbles[static_cast<std::size_t>(i / 2)] |=
                static_cast<std::uint8_t>(i % 2 == 0 ? code : code << 4);
        }
    }
    if (packs) {
        timestampNibbles_ = nibbles;
        // The length is at most 32, so it never reaches the 0x40 bit. An empty text packs with
        // length 0 and stays distinct from no time stamp.
        timestampLength_ =
            static_cast<std::uint8_t>(timestamp->size() | (spaced ? kSpacesForT : 0));
        return;
    }
    extras().timestamp = std::move(timestamp);
    timestampLength_ = kTimestampInExtras;
}

void ChatMessage::setType(const QString& type) {
    if (this->type() != type) {
        storeType(type);
        touch();
    }
}

void ChatMessage::setId(const QString& id) {
    // A fresh id that is still due counts as set, so the call is then ignored without a touch.
    if (!freshIdDue_ && !knownId()) {
        extras().id = id;
        touch();
    }
}

void ChatMessage::setToolInfo(std::optional<Json> toolInfo) {
    // Clearing a value on an entry without extras allocates nothing, but the entry still counts as
    // changed.
    if (toolInfo || extras_) {
        extras().toolInfo = std::move(toolInfo);
    }
    touch();
}

void ChatMessage::updateToolInfo(const std::function<void(Json&)>& change) {
    // `change` always receives a value, an empty object if there was none. The touch follows it,
    // so views hear of the finished edit.
    std::optional<Json>& toolInfo = extras().toolInfo;
    if (!toolInfo) {
        toolInfo = Json::object();
    }
    change(*toolInfo);
    touch();
}

void ChatMessage::setText(const QString& text) {
    if (text_ != text) {
        text_ = text;
        touch();
    }
}

void ChatMessage::appendText(QStringView piece) {
    if (!piece.isEmpty()) {
        text_.append(piece);
        touch();
    }
}

void ChatMessage::setTimestamp(std::optional<QString> timestamp) {
    storeTimestamp(std::move(timestamp));
    touch();
}

void ChatMessage::setTokenUsage(std::optional<Json> tokenUsage) {
    if (tokenUsage || extras_) {
        extras().tokenUsage = std::move(tokenUsage);
    }
    touch();
}

void ChatMessage::touch() {
    // The revision rises before the mark, so a callback run by the mark already sees the new
    // number. The lock gives nothing when no list was set or it is gone; the revision still
    // counts.
    ++revision_;
    if (const auto changes = changes_.lock())
        changes->mark(this);
}
