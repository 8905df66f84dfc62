/*
 * Converts vectors, quaternions, colours and animation curves to and from JSON values. The readers
 * check the JSON shape, pass each number through ReadFloat, and assign the caller's object only
 * after all numbers have passed; a failure returns false with a text in error. For the types read
 * through ReadFloats, the object passed in also supplies the defaults, so it must hold meaningful
 * values before the call: a JSON object may name just some components and the rest stay as they
 * were. The ToJson overloads write array forms that the readers accept, as long as the numbers are
 * finite.
 */
#include "platform/math/json.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace bh {
namespace {

using Json = nlohmann::json;

bool ReadFloat(const Json& j, float& out, std::string& error, const std::string& what) {
    if (!j.is_number()) {
        error = what + " is not a number";
        return false;
    }
    double d = j.get<double>();
    // The range is checked while the value is still a double, because converting a double beyond
    // float's range is undefined behaviour. 1e39 is refused here, while a tiny value such as 1e-60
    // passes and becomes 0.
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) {
        error = what + " is out of range";
        return false;
    }
    out = static_cast<float>(d);
    return true;
}

// Reads n floats from [a, b, ...] (count within [minCount, n]), from an object with the
// one-letter member names given, or (when allowScalar) from one number for all of them.
// values holds the defaults on entry; nothing is written on failure.
bool ReadFloats(const Json& j, float* values, int minCount, int n, const char* names, bool allowScalar,
                std::string& error) {
    // Four slots are the upper limit for n. The copy carries the defaults, so components the JSON
    // leaves out keep them, and an error halfway leaves values untouched.
    float tmp[4];
    for (int i = 0; i < n; ++i) tmp[i] = values[i];
    if (allowScalar && j.is_number()) {
        if (!ReadFloat(j, tmp[0], error, "the value")) return false;
        for (int i = 1; i < n; ++i) tmp[i] = tmp[0];
    } else if (j.is_array()) {
        int size = static_cast<int>(j.size());
        if (size < minCount || size > n) {
            error = minCount == n ? "expected an array of " + std::to_string(n) + " numbers"
                                  : "expected an array of " + std::to_string(minCount) + " to " + std::to_string(n) +
                                        " numbers";
            return false;
        }
        for (int i = 0; i < size; ++i)
            if (!ReadFloat(j[static_cast<size_t>(i)], tmp[i], error, "element " + std::to_string(i))) return false;
    } else if (j.is_object()) {
        // minCount doesn't apply to objects: with "xy" and defaults (1, 2), {"y": 5} gives (1, 5),
        // and {} succeeds without changing anything. names must have at least n characters.
        for (const auto& [key, value] : j.items()) {
            int index = -1;
            for (int i = 0; i < n; ++i)
                if (key.size() == 1 && key[0] == names[i]) index = i;
            if (index < 0) {
                error = "unknown member \"" + key + "\"";
                return false;
            }
            if (!ReadFloat(value, tmp[index], error, "\"" + key + "\"")) return false;
        }
    } else {
        error = "expected an array of " + std::to_string(n) + " numbers";
        return false;
    }
    for (int i = 0; i < n; ++i) values[i] = tmp[i];
    return true;
}

// The float's shortest decimal text as a double, so the JSON shows 0.1 and not
// 0.10000000149011612; a non-finite value becomes null (JSON has no such numbers).
Json Number(float f) {
    // ReadFloat refuses null, so a non-finite component can be written but not read back.
    if (!std::isfinite(f)) return nullptr;
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    // from_chars leaves its target alone on failure, so the plain widened value is the fallback.
    // to_chars writes no terminating NUL; r.ptr marks the end of the text.
    double d = f;
    std::from_chars(buf, r.ptr, d);
    return d;
}

bool ReadKey(const Json& k, CurveKey& key, std::string& error) {
    if (k.is_array()) {
        if (k.size() != 2 && k.size() != 4) {
            error = "expected [time, value] or [time, value, inTangent, outTangent]";
            return false;
        }
        // The short form [time, value] leaves both tangents at 0, which ToJson for curves relies
        // on.
        float f[4] = {0.f, 0.f, 0.f, 0.f};
        for (size_t i = 0; i < k.size(); ++i)
            if (!ReadFloat(k[i], f[i], error, "element " + std::to_string(i))) return false;
        key = {f[0], f[1], f[2], f[3]};
        return true;
    }
    if (!k.is_object()) {
        error = "expected an array or an object";
        return false;
    }
    if (!k.contains("time") || !k.contains("value")) {
        error = "needs \"time\" and \"value\"";
        return false;
    }
    // Members are collected in a local key, so key stays unchanged if a later member fails. Absent
    // tangents keep CurveKey's own defaults.
    CurveKey out;
    for (const auto& [name, value] : k.items()) {
        float* target = name == "time"         ? &out.time
                        : name == "value"      ? &out.value
                        : name == "inTangent"  ? &out.inTangent
                        : name == "outTangent" ? &out.outTangent
                                               : nullptr;
        if (!target) {
            error = "unknown member \"" + name + "\"";
            return false;
        }
        if (!ReadFloat(value, *target, error, "\"" + name + "\"")) return false;
    }
    key = out;
    return true;
}

}  // namespace

bool Vec2FromJson(const Json& j, Vec2& out, std::string& error) {
    float f[2] = {out.x, out.y};
    if (!ReadFloats(j, f, 2, 2, "xy", true, error)) return false;
    out = Vec2(f[0], f[1]);
    return true;
}

bool Vec3FromJson(const Json& j, Vec3& out, std::string& error) {
    float f[3] = {out.x, out.y, out.z};
    if (!ReadFloats(j, f, 3, 3, "xyz", true, error)) return false;
    out = Vec3(f[0], f[1], f[2]);
    return true;
}

bool Vec4FromJson(const Json& j, Vec4& out, std::string& error) {
    float f[4] = {out.x, out.y, out.z, out.w};
    if (!ReadFloats(j, f, 4, 4, "xyzw", true, error)) return false;
    out = Vec4(f[0], f[1], f[2], f[3]);
    return true;
}

bool QuatFromJson(const Json& j, Quat& out, std::string& error) {
    // Four array elements or a "w" member mean raw components; everything else is read as Euler
    // degrees, so {"x": 90} is an angle, not a component.
    bool raw = (j.is_array() && j.size() == 4) || (j.is_object() && j.contains("w"));
    if (raw) {
        float f[4] = {out.x, out.y, out.z, out.w};
        if (!ReadFloats(j, f, 4, 4, "xyzw", false, error)) return false;
        // The constructor takes w first, while the JSON order is x, y, z, w.
        Quat q(f[3], f[0], f[1], f[2]);
        double lengthSq = static_cast<double>(f[0]) * f[0] + static_cast<double>(f[1]) * f[1] +
                          static_cast<double>(f[2]) * f[2] + static_cast<double>(f[3]) * f[3];
        // The limit is on the squared length, so it refuses lengths below 1e-6, which have no
        // usable direction to normalize.
        if (lengthSq < 1e-12) {
            error = "a quaternion of zero length";
            return false;
        }
        out = QuatNormalize(q);
        return true;
    }
    // The present rotation supplies the default angles, so {"y": 90} replaces y and keeps the x
    // and z that ToEuler returns.
    Vec3 current = ToEuler(out);
    float f[3] = {current.x, current.y, current.z};
    if (!ReadFloats(j, f, 3, 3, "xyz", false, error)) {
        if (j.is_array()) error = "expected Euler degrees [x, y, z] or a quaternion [x, y, z, w]";
        return false;
    }
    out = Euler(f[0], f[1], f[2]);
    return true;
}

bool ColorFromJson(const Json& j, Color& out, std::string& error) {
    if (j.is_string()) {
        if (ColorFromHex(j.get<std::string>(), out)) return true;
        error = "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", not \"" + j.get<std::string>() + "\"";
        return false;
    }
    float f[4] = {out.r, out.g, out.b, out.a};
    // Must come before ReadFloats, which copies f as its defaults. Objects skip this, so {"r": 1}
    // keeps the current alpha.
    if (j.is_array()) f[3] = 1.f;  // [r, g, b] is opaque
    if (!ReadFloats(j, f, 3, 4, "rgba", false, error)) {
        // Object errors name the offending member and are kept; the others are replaced by a list
        // of the accepted forms.
        if (!j.is_object()) error = "expected [r, g, b], [r, g, b, a] or \"#RRGGBB\"";
        return false;
    }
    out = Color(f[0], f[1], f[2], f[3]);
    return true;
}

bool CurveFromJson(const Json& j, Curve& out, std::string& error) {
    if (!j.is_array()) {
        error = "expected an array of curve keys";
        return false;
    }
    std::vector<CurveKey> keys;
    keys.reserve(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
        CurveKey key;
        std::string problem;
        if (!ReadKey(j[i], key, problem)) {
            error = "curve key " + std::to_string(i) + ": " + problem;
            return false;
        }
        keys.push_back(key);
    }
    // Reached only when each key was read, so one bad key leaves the old curve in place. An empty
    // array yields a curve built from no keys.
    out = Curve(std::move(keys));
    return true;
}

Json ToJson(const Vec2& v) { return Json::array({Number(v.x), Number(v.y)}); }
Json ToJson(const Vec3& v) { return Json::array({Number(v.x), Number(v.y), Number(v.z)}); }
Json ToJson(const Vec4& v) { return Json::array({Number(v.x), Number(v.y), Number(v.z), Number(v.w)}); }
// Written as three Euler angles, which QuatFromJson recognises by the array size.
Json ToJson(const Quat& q) { return ToJson(ToEuler(q)); }
Json ToJson(const Color& c) { return Json::array({Number(c.r), Number(c.g), Number(c.b), Number(c.a)}); }

Json ToJson(const Curve& c) {
    Json keys = Json::array();
    for (const CurveKey& k : c.keys()) {
        // Both tangents must be zero for the short form. With just one set, all four numbers are
        // written, since ReadKey refuses arrays of three.
        if (k.inTangent == 0.f && k.outTangent == 0.f)
            keys.push_back(Json::array({Number(k.time), Number(k.value)}));
        else
            keys.push_back(
                Json::array({Number(k.time), Number(k.value), Number(k.inTangent), Number(k.outTangent)}));
    }
    return keys;
}

}  // namespace bh
