// The flying keys and the gamepad as changes to the controls the page
// keeps ({elevator, aileron, rudder, trim, throttle, gearDown}). Key events
// are named as in the host's vocabulary.

// Stick, rudder and trim: -1 to 1 in hundredths, so that steps add up
// without drifting.
export const clampUnit = (v) => Math.max(-1, Math.min(1, Math.round(v * 100) / 100));

const STICK = {
  ArrowUp: ['elevator', -0.05], ArrowDown: ['elevator', 0.05], ArrowLeft: ['aileron', -0.05],
  ArrowRight: ['aileron', 0.05], ',': ['rudder', -0.05], '.': ['rudder', 0.05], Home: ['trim', -0.02],
  End: ['trim', 0.02],
};
const THROTTLE_STEP = 0.05;
const THROTTLE_FULL = 16383;  // the throttle set event's value at full travel

// The throttle at a fraction of its travel, and the event's value for it.
export function throttleTo(v) {
  const throttle = Math.max(0, Math.min(1, v));
  return { throttle, value: Math.round(throttle * THROTTLE_FULL) };
}

// What a key does: the controls after it, whether the stick's axes go to
// the host, and the key event to send, if any. Null for any other key.
export function flyingKey(key, c) {
  const out = (controls, sendControls, keyEvent = null) => ({ controls, sendControls, keyEvent });
  if (Object.hasOwn(STICK, key)) {
    const [axis, step] = STICK[key];
    return out({ ...c, [axis]: clampUnit(c[axis] + step) }, true);
  }
  switch (key) {
    case '5':
    case 'Clear':
      return out({ ...c, elevator: 0, aileron: 0, rudder: 0 }, true);
    case 'PageUp':
    case 'PageDown': {
      const t = throttleTo(c.throttle + (key === 'PageUp' ? THROTTLE_STEP : -THROTTLE_STEP));
      return out({ ...c, throttle: t.throttle }, false, { name: 'throttle set', value: t.value });
    }
    case '[':
      return out(c, false, { name: 'flaps up', value: 0 });
    case ']':
      return out(c, false, { name: 'flaps down', value: 0 });
    case 'g':
    case 'G': {
      const gearDown = !c.gearDown;
      return out({ ...c, gearDown }, false, { name: gearDown ? 'gear down' : 'gear up', value: 0 });
    }
    default:
      return null;
  }
}

// A gamepad's axes: left stick the stick (pulled back, nose up), right
// stick sideways the rudder and forward and back the throttle, which moves
// while held. Gives the new controls and the throttle's key event, if any;
// null for a pad with less than a stick.
export function padControls(axes, c) {
  if (axes.length < 2) return null;
  const dead = (v) => (Math.abs(v) < 0.05 ? 0 : v);
  const controls = { ...c, aileron: clampUnit(dead(axes[0])), elevator: clampUnit(dead(axes[1])) };
  if (axes.length >= 4) controls.rudder = clampUnit(dead(axes[2]));
  if (!(axes.length >= 4 && Math.abs(axes[3]) > 0.2)) return { controls, keyEvent: null };
  const t = throttleTo(c.throttle - axes[3] * 0.02);
  controls.throttle = t.throttle;
  return { controls, keyEvent: { name: 'throttle set', value: t.value } };
}
