#include "tools/inspect/json_records.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

namespace tslv::inspect {
namespace {

// The characters the parser takes, counted as it takes them. The parser
// reads one character past a number, so the place before the last one is
// kept too.
class CountedText {
 public:
  explicit CountedText(std::streambuf* text) : text_(text) {}

  int Peek() const { return text_->sgetc(); }
  void Take() {
    const int c = text_->sbumpc();
    before_ = now_;
    if (c == '\n') {
      ++now_.line;
      now_.column = 0;
    } else if ((c & 0xC0) != 0x80) {  // a UTF-8 continuation byte is no new character
      ++now_.column;
    }
  }
  const JsonPlace& now() const { return now_; }
  const JsonPlace& before() const { return before_; }

 private:
  std::streambuf* text_;
  JsonPlace now_;
  JsonPlace before_;
};

// The parser's input: an iterator over the counted text; the end is the
// one without text.
class CountedIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  CountedIterator() = default;
  explicit CountedIterator(CountedText* text) : text_(text) {}

  char operator*() const { return std::char_traits<char>::to_char_type(text_->Peek()); }
  CountedIterator& operator++() {
    text_->Take();
    return *this;
  }
  CountedIterator operator++(int) {
    CountedIterator was = *this;
    text_->Take();
    return was;
  }
  bool operator==(const CountedIterator& other) const { return AtEnd() == other.AtEnd(); }
  bool operator!=(const CountedIterator& other) const { return !(*this == other); }

 private:
  bool AtEnd() const { return text_ == nullptr || text_->Peek() == std::char_traits<char>::eof(); }
  CountedText* text_ = nullptr;
};

using RecordFn = std::function<void(const Json& record, std::size_t index, const RecordPlaces&)>;

// Places in the order the parser met the values, which is the order a walk
// of the finished record meets them, as no key is taken twice.
class EventPlaces final : public RecordPlaces {
 public:
  void Clear() { places_.clear(); }
  void Add(const JsonPlace& place) { places_.push_back(place); }
  void SetRoot(const Json* root) { root_ = root; }

  // Looked for only when something is wrong, so a walk is cheap enough.
  JsonPlace Of(const Json& value) const override {
    std::size_t index = 0;
    if (root_ != nullptr && Find(*root_, &value, &index) && index < places_.size()) {
      return places_[index];
    }
    return places_.empty() ? JsonPlace{} : places_.front();
  }

 private:
  static bool Find(const Json& at, const Json* wanted, std::size_t* index) {
    if (&at == wanted) return true;
    ++*index;
    if (at.is_structured()) {
      for (const Json& inner : at) {
        if (Find(inner, wanted, index)) return true;
      }
    }
    return false;
  }

  std::vector<JsonPlace> places_;
  const Json* root_ = nullptr;
};

// Outside a record the document's frame is checked; inside one the record
// is built as the parser's own DOM reader would build it.
class Splitter {
 public:
  // A level of records takes four containers at most: the record, its
  // "values", a value and its "records".
  Splitter(const CountedText& text, std::size_t max_nesting, const RecordFn& record)
      : text_(text), max_nesting_(max_nesting), record_(record) {}

  bool null() { return Scalar(nullptr, false); }
  bool boolean(bool value) { return Scalar(value, false); }
  bool number_integer(std::int64_t value) { return Scalar(value, true); }
  bool number_unsigned(std::uint64_t value) { return Scalar(value, true); }
  bool number_float(double value, const std::string&) { return Scalar(value, true); }
  bool string(std::string& value) { return Scalar(std::move(value), false); }
  bool binary(Json::binary_t&) { return Scalar(nullptr, false); }  // not in JSON text

  bool start_object(std::size_t) {
    if (skipping_) return true;
    if (building()) return Open(Json::object());
    if (level_ == Level::kBefore) {
      level_ = Level::kDocument;
      return true;
    }
    if (level_ == Level::kRecords) {
      places_.Clear();
      record_root_ = Json::object();
      places_.Add(text_.now());
      stack_.push_back(&record_root_);
      return true;
    }
    NoDump(text_.now());
    return true;
  }

  bool key(std::string& key) {
    if (skipping_) return true;
    if (building()) {
      Json& object = *stack_.back();
      if (object.contains(key)) {
        Fault(text_.now(), Path() + ": the key \"" + key + "\" is given twice");
      }
      key_ = std::move(key);
      return true;
    }
    if (key != "records") {
      return Frame(text_.now(), "unknown key \"" + key + "\": the document is no dump: it needs " +
                                    "\"records\": [...] and nothing else");
    }
    if (seen_records_) return Frame(text_.now(), "the key \"records\" is given twice");
    seen_records_ = true;
    level_ = Level::kRecordsKey;
    return true;
  }

  bool end_object() {
    if (skipping_) return true;
    if (building()) {
      stack_.pop_back();
      if (stack_.empty()) Hand();
      return true;
    }
    if (!seen_records_) return NoDump(text_.now());
    level_ = Level::kAfter;
    return true;
  }

  bool start_array(std::size_t) {
    if (skipping_) return true;
    if (building()) return Open(Json::array());
    if (level_ != Level::kRecordsKey) return NoDump(text_.now());
    level_ = Level::kRecords;
    return true;
  }

  bool end_array() {
    if (skipping_) return true;
    if (building()) {
      stack_.pop_back();
      return true;
    }
    level_ = Level::kDocument;
    return true;
  }

  void Finish() const {
    if (skipping_) throw JsonRecordsError(frame_fault_);
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    // At the end of a line the fault is where the next one begins.
    JsonPlace place = text_.now();
    place.column = std::max<std::uint64_t>(place.column, 1);
    Fault(place, (building() ? Path() + ": " : std::string()) + "not JSON: " + error.what());
  }

 private:
  enum class Level { kBefore, kDocument, kRecordsKey, kRecords, kAfter };

  bool building() const { return !stack_.empty(); }

  // The document's frame is wrong: said once the text is read to its end,
  // so that text that is no JSON is called that first.
  bool Frame(const JsonPlace& place, const std::string& what) {
    frame_fault_ = Describe(place) + ": " + what;
    skipping_ = true;
    return true;
  }

  bool NoDump(const JsonPlace& place) {
    return Frame(place, "the document is no dump: it needs \"records\": [...]");
  }

  [[noreturn]] static void Fault(const JsonPlace& place, const std::string& what) {
    throw JsonRecordsError(Describe(place) + ": " + what);
  }

  std::string Path() const { return "records[" + std::to_string(index_) + "]"; }

  bool Scalar(Json value, bool number) {
    if (skipping_) return true;
    if (!building()) {
      const JsonPlace& place = number ? text_.before() : text_.now();
      if (level_ == Level::kRecords) return Frame(place, Path() + ": a record is an object");
      return NoDump(place);
    }
    places_.Add(number ? text_.before() : text_.now());
    Put(std::move(value));
    return true;
  }

  bool Open(Json container) {
    if (stack_.size() > 4 * (max_nesting_ + 1)) {
      Fault(text_.now(), Path() + ": records nested deeper than " + std::to_string(max_nesting_));
    }
    places_.Add(text_.now());
    stack_.push_back(Put(std::move(container)));
    return true;
  }

  Json* Put(Json value) {
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    Json& slot = parent[key_];
    slot = std::move(value);
    return &slot;
  }

  void Hand() {
    places_.SetRoot(&record_root_);
    record_(record_root_, index_, places_);
    ++index_;
    record_root_ = nullptr;
    places_.Clear();
  }

  const CountedText& text_;
  std::string frame_fault_;
  bool skipping_ = false;
  const std::size_t max_nesting_;
  const RecordFn& record_;
  Level level_ = Level::kBefore;
  bool seen_records_ = false;
  std::size_t index_ = 0;
  Json record_root_;
  std::vector<Json*> stack_;  // the containers open in the record being built
  std::string key_;
  EventPlaces places_;
};

}  // namespace

std::string Describe(const JsonPlace& place) {
  return "line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
}

void ReadJsonRecords(std::istream& json, std::size_t max_nesting, const RecordFn& record) {
  CountedText text(json.rdbuf());
  Splitter splitter(text, max_nesting, record);
  Json::sax_parse(CountedIterator(&text), CountedIterator(), &splitter);
  splitter.Finish();
}

}  // namespace tslv::inspect
