// The explorer with every built-in view registered. The views' registry sits
// here, above the explorer, which shows whatever is registered: nothing the
// views import leads back up to it. It loads once a window first leaves the
// context picker.
import { registerBuiltinViews } from "./explorer/builtinViews";

registerBuiltinViews();

export { Explorer } from "./explorer/Explorer";
