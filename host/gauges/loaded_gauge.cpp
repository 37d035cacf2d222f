/*
 * Builds the state the host keeps for one gauge of a loaded module and runs its updates. The
 * constructor checks the header's size and walks the element tree depth-first into elements_ in
 * drawing order. It rejects unknown kinds and any record the host writes into that lies outside
 * writable memory, then stores needle row angles. update() writes the drawn width into the header,
 * sends SERVICE_PRE_UPDATE to the gauge callback and updates each element. Failure records decide
 * whether an element freezes or reads zero. Token look-ups, callbacks and token values then
 * produce the drawing values held in ElementState. Module code runs under Host::Scope, and calls
 * from outside reach the recorder only when the gauge has a panel index and no module code is
 * running.
 */
#include "loaded_gauge.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "host/base/format.h"
#include "host/base/limits.h"
#include "host/base/writable_memory.h"
#include "record_lists.h"

namespace gaugehost {

namespace {

// The bytes after the string buffer are filled with this value before each callback. Any other
// byte found there afterwards shows that the callback wrote past the buffer.
constexpr char kGuardByte = char(0xA5);

}  // namespace

int ElementState::shown_bitmap() const
{
    // An icon's pictures are consecutive bitmap numbers: base bitmap 40 with picture 2 shows
    // bitmap 42.
    if (element->kind == ELEMENT_ICON) return element->bitmap + picture;
    return element->bitmap;
}

Gauge::Gauge(Host& host, Module& module, GaugeHeader* header)
    : host_(&host), module_(&module), header_(header), name_(header->name)
{
    // The size field is unsigned, so a value too large for int turns negative here and fails the
    // range check of 1 to 16384.
    default_width_ = int(header->size);
    if (default_width_ <= 0 || default_width_ > 16384)
        throw std::runtime_error(name_ + ": impossible size field " + std::to_string(header->size));
    drawn_width_ = default_width_;
    // element_list is a pointer to the root pointer; the Module constructor has already rejected
    // headers whose element_list is null.
    ElementHeader* root = *header->element_list;
    if (!root) throw std::runtime_error(name_ + ": gauge has no root element");
    collect(root);
    for (size_t i = 0; i < elements_.size(); ++i) {
        ElementState& s = elements_[i];
        s.index = int(i + 1);
        // Kinds are rejected by being above ELEMENT_SPRITE; kind is unsigned, so nothing lies
        // below the first kind.
        if (s.element->kind > ELEMENT_SPRITE)
            throw std::runtime_error(name_ + ": element " + std::to_string(s.index) + " has unknown kind " +
                                     std::to_string(s.element->kind));
    }
    // This check must come before store_row_angles, which writes into the nonlinearity tables.
    require_writable_records();
    // The host derives each row's angle from its pixel point once, at load,
    // stores it in the row and maps values with the stored angles from then on.
    for (ElementState& s : elements_) {
        if (s.element->kind != ELEMENT_NEEDLE) continue;
        auto* needle = reinterpret_cast<Needle*>(s.element);
        if (!needle->table) continue;
        store_row_angles(needle->header.position, needle->table, needle->row_count);
        s.map = NeedleMap(needle->table, needle->row_count);
    }
}

// Gives the record size checked for writability. The default only covers a kind the constructor
// has already rejected.
static size_t element_record_size(uint32_t kind)
{
    switch (kind) {
        case ELEMENT_STATIC:
            return sizeof(StaticImage);
        case ELEMENT_NEEDLE:
            return sizeof(Needle);
        case ELEMENT_STRING:
            return sizeof(StringElement);
        case ELEMENT_SLIDER:
            return sizeof(Slider);
        case ELEMENT_ICON:
            return sizeof(Icon);
        case ELEMENT_MOVING:
            return sizeof(MovingImage);
        case ELEMENT_SPRITE:
            return sizeof(Sprite);
        default:
            return sizeof(ElementHeader);
    }
}

// Gauge headers, element records, nonlinearity tables, mouse lists and
// tooltip arguments are writable module data: the host writes into them,
// and a module that placed one in read-only memory (a `const` table, say)
// would crash the host on the first write. Refuse it with a message.
void Gauge::require_writable_records() const
{
    const WritableMemory writable;
    auto require = [&](const void* record, size_t size, const std::string& what) {
        if (!writable.contains(record, size))
            throw std::runtime_error(
                name_ + ": read-only memory holds " + what +
                "; gauge records must be writable module data (the host writes into them)");
    };
    require(header_, sizeof(GaugeHeader), "the gauge header");
    for (const ElementState& s : elements_) {
        const std::string element = "element " + std::to_string(s.index);
        require(s.element, element_record_size(s.element->kind), element + "'s record");
        if (s.element->kind != ELEMENT_NEEDLE) continue;
        const auto* needle = reinterpret_cast<const Needle*>(s.element);
        if (!needle->table) continue;
        // Bounding the row count first keeps the table size computed below small and free of
        // overflow.
        if (needle->row_count > WALK_MAX_TABLE_ROWS)
            throw std::runtime_error(name_ + ": " + element + "'s nonlinearity table claims " +
                                     std::to_string(needle->row_count) + " rows (at most " +
                                     std::to_string(WALK_MAX_TABLE_ROWS) + ")");
        require(needle->table, needle->row_count * sizeof(NonlinearityRow),
                element + "'s nonlinearity table");
    }
    if (!header_->mouse_list) return;
    // The loop also checks the end record, at index records.size(), but never more than
    // WALK_MAX_MOUSE_RECORDS records.
    const auto records = mouse_records(*header_);
    // The end record too: it is part of the list.
    for (size_t i = 0; i <= records.size() && i < WALK_MAX_MOUSE_RECORDS; ++i)
        require(&header_->mouse_list[i], sizeof(MouseArea), "mouse record " + std::to_string(i + 1));
    for (size_t i = 0; i < records.size(); ++i) {
        const auto args = tooltip_arguments(records[i]);
        if (!args.empty())
            require(args.data(), args.size_bytes(),
                    "the arguments of tooltip record " + std::to_string(i + 1));
    }
}

// Drawing order: an element, then the elements of its list of next
// elements, each followed by its own list.
void Gauge::collect(ElementHeader* element)
{
    // Any element reached a second time is rejected, whether through a loop or through two lists
    // sharing it. The linear scan stays bounded because the element count is capped.
    for (const auto& s : elements_)
        if (s.element == element) throw std::runtime_error(name_ + ": element chain loops");
    if (elements_.size() >= size_t(WALK_MAX_ELEMENTS))
        throw std::runtime_error(name_ + ": too many elements");
    ElementState state;
    state.element = element;
    elements_.push_back(state);
    if (!element->next) return;
    // The list of next elements ends with a null pointer. An index reaching WALK_MAX_ELEMENTS
    // means no end was found.
    for (int i = 0; element->next[i]; ++i) {
        if (i >= int(WALK_MAX_ELEMENTS))
            throw std::runtime_error(name_ + ": list of next elements has no end");
        collect(element->next[i]);
    }
}

void Gauge::set_drawn_width(int width)
{
    // Drawn height follows the background's proportions.
    const int64_t height =
        background_width() > 0
            ? int64_t(std::llround(double(background_height()) * width / background_width()))
            : width;
    // The product is taken in 64 bits so that a large width and height cannot overflow before the
    // pixel limit is checked.
    if (width < 1 || width > limits::kMaxDrawnWidth || int64_t(width) * height > limits::kMaxDrawnPixels)
        throw std::invalid_argument(name_ + ": cannot be drawn " + std::to_string(width) +
                                    " pixels wide (1 to " + std::to_string(limits::kMaxDrawnWidth) + ", " +
                                    std::to_string(limits::kMaxDrawnPixels) + " pixels in all)");
    drawn_width_ = width;
}

int Gauge::background_width() const
{
    // The first element in drawing order, the root, always exists, and its bitmap serves as the
    // background.
    const Bitmap* b = module_->bitmap(elements_.front().element->bitmap);
    return b ? b->image.width : 0;
}

int Gauge::background_height() const
{
    const Bitmap* b = module_->bitmap(elements_.front().element->bitmap);
    return b ? b->image.height : 0;
}

void Gauge::lookup(TokenVar& var)
{
    // Token 0 stands for no variable: the host is not asked, and the value stays as the module
    // left it.
    if (var.token != 0) host_->lookup(var);
}

void Gauge::record(GaugeCall::Kind kind, double x, double y, uint32_t flags_or_area)
{
    CallRecorder* recorder = host_->recorder();
    // Calls are not recorded when there is no recorder, when the gauge is on no panel, or when
    // module code triggered the call.
    if (!recorder || panel_index_ < 0 || host_->in_module_code()) return;
    recorder->gauge_call({kind, uint32_t(panel_index_), x, y, flags_or_area});
}

void Gauge::update()
{
    record(GaugeCall::update);
    // The scope opens after the call is recorded, so in_module_code() is still false while
    // record() checks it.
    Host::Scope scope(*host_);
    // The module sees the drawn width in its size field, not the default width.
    header_->size = uint32_t(drawn_width_);
    if (header_->callback) header_->callback(header_, int32_t(SERVICE_PRE_UPDATE), 0);
    for (ElementState& state : elements_) update_element(state);
}

void Gauge::update_element(ElementState& state)
{
    ElementHeader* e = state.element;
    // The first record whose key has failed decides.
    uint32_t action = 0;
    // Only the first record whose key has failed counts. If a freeze record and a zero record both
    // have failed keys, the earlier one wins.
    for (const FailureRecord& f : failure_records(*e)) {
        if (host_->failed(f.key)) {
            action = f.action;
            break;
        }
    }
    // A freeze takes effect only after one update has run, so the element always gets values
    // first. While frozen, it keeps the previous update's values and updated stays unchanged.
    state.frozen = action == FAILURE_FREEZE && state.updated;
    if (state.frozen) return;
    // Under a zero failure the callbacks still run; only their results are replaced by 0.
    bool input_lost = action == FAILURE_ZERO;
    auto value_of = [&](double v) { return input_lost ? 0.0 : v; };

    switch (e->kind) {
        case ELEMENT_STATIC:
            break;
        case ELEMENT_NEEDLE: {
            auto* n = reinterpret_cast<Needle*>(e);
            lookup(n->source);
            double v = value_of(n->callback ? n->callback(n) : n->source.value);
            state.values = {v};
            state.target_angle = state.map.angle(v);
            if (state.target_angle) {
                // After the first update the drawn angle moves toward the target with
                // step_towards, limited by rotation_limit; the first update jumps straight to the
                // target. When the value maps to no direction, the first update takes the map's
                // first angle and later updates keep the last angle.
                state.angle = state.updated
                                  ? step_towards(state.angle, *state.target_angle, n->rotation_limit)
                                  : *state.target_angle;
            } else if (!state.updated && state.map.first_angle()) {
                state.angle = *state.map.first_angle();
            }
            break;
        }
        case ELEMENT_STRING: {
            auto* s = reinterpret_cast<StringElement*>(e);
            // The whole buffer is first set to guard bytes, then the part the callback may use is
            // zeroed. The callback therefore starts from an empty string, and the guard bytes
            // remain to detect an overflow.
            std::fill(state.buffer.begin(), state.buffer.end(), kGuardByte);
            std::fill(state.buffer.begin(), state.buffer.begin() + STRING_BUFFER_SIZE, '\0');
            // The element's text pointer is pointed at this state's own buffer on every update.
            s->text = state.buffer.data();
            for (TokenVar& var : s->sources) lookup(var);
            double v = value_of(s->callback ? s->callback(s) : s->sources[0].value);
            state.values = {v};
            state.text_overflow = std::any_of(state.buffer.begin() + STRING_BUFFER_SIZE, state.buffer.end(),
                                              [](char c) { return c != kGuardByte; });
            // strnlen stops at STRING_BUFFER_SIZE - 1, so the text stays bounded even when the
            // callback leaves out the terminator.
            state.text.assign(state.buffer.data(), strnlen(state.buffer.data(), STRING_BUFFER_SIZE - 1));
            break;
        }
        case ELEMENT_SLIDER: {
            auto* s = reinterpret_cast<Slider*>(e);
            lookup(s->x.source);
            lookup(s->y.source);
            // An axis with neither a callback nor a token reads 0 rather than whatever value its
            // record holds.
            double vx = value_of(s->x_callback       ? s->x_callback(s)
                                 : s->x.source.token ? s->x.source.value
                                                     : 0.0);
            double vy = value_of(s->y_callback       ? s->y_callback(s)
                                 : s->y.source.token ? s->y.source.value
                                                     : 0.0);
            state.values = {vx, vy};
            state.offset_x = round_int32(vx * s->x.scale);
            state.offset_y = round_int32(vy * s->y.scale);
            break;
        }
        case ELEMENT_ICON: {
            auto* icon = reinterpret_cast<Icon*>(e);
            lookup(icon->source);
            double v = value_of(icon->callback ? icon->callback(icon) : icon->source.value);
            state.values = {v};
            // The picture count is capped. The value is clamped to 0 through count - 1, and a
            // count of 0 gives picture 0.
            int32_t count = int32_t(std::min<uint32_t>(icon->picture_count, WALK_MAX_ICON_PICTURES));
            state.picture = std::clamp(saturate_int32(v), 0, std::max(count - 1, 0));
            break;
        }
        case ELEMENT_MOVING: {
            auto* m = reinterpret_cast<MovingImage*>(e);
            lookup(m->x.source);
            lookup(m->y.source);
            double vx = value_of(m->x_callback ? m->x_callback(m) : m->x.source.value);
            double vy = value_of(m->y_callback ? m->y_callback(m) : m->y.source.value);
            state.values = {vx, vy};
            auto proportion = [](const MovingAxis& axis, double v) {
                // Equal limits would divide by zero, so they give 0. Example: minimum 0 and
                // maximum 200 give 0.25 for a value of 50 and are clamped to 1 for 300. NaN also
                // gives 0.
                if (axis.minimum == axis.maximum) return 0.0;
                double p = (v - axis.minimum) / (axis.maximum - axis.minimum);
                if (std::isnan(p)) return 0.0;
                return std::clamp(p, 0.0, 1.0);
            };
            state.strip_x = proportion(m->x, vx);
            state.strip_y = proportion(m->y, vy);
            break;
        }
        case ELEMENT_SPRITE: {
            auto* s = reinterpret_cast<Sprite*>(e);
            lookup(s->x.source);
            lookup(s->y.source);
            lookup(s->rotation.source);
            // A sprite axis reads like a slider axis: callback first, then the token value, else
            // 0.
            auto axis = [&](SpriteAxis& a, SpriteCallback cb) {
                return value_of(cb ? cb(s) : a.source.token ? a.source.value : 0.0);
            };
            double vx = axis(s->x, s->x_callback);
            double vy = axis(s->y, s->y_callback);
            double vr = axis(s->rotation, s->rotation_callback);
            state.values = {vx, vy, vr};
            state.shift_x = vx * s->x.scale;
            state.shift_y = vy * s->y.scale;
            state.rotation = vr * s->rotation.scale;
            break;
        }
    }
    // Set only after a non-frozen pass, so a freeze can apply from the next update on.
    state.updated = true;
}

}  // namespace gaugehost
