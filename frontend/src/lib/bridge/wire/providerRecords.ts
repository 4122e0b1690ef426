// The AI providers and privacy modes as the core's records give them (app/ai/settings): written
// from those records by the core's tests, which fail while this file differs. Do not edit it by hand.

export const PRIVACY_MODES = ["standard", "enhanced", "strict"] as const;

export const PROVIDER_RECORDS = [
  {
    type: "claude",
    leavesMachine: true,
    privacyModes: ["standard"],
    settingsFields: ["api_key"],
    accountModels: true,
  },
  {
    type: "openai",
    leavesMachine: true,
    privacyModes: ["standard"],
    settingsFields: ["api_key"],
    accountModels: true,
  },
  {
    type: "bedrock",
    leavesMachine: true,
    privacyModes: ["standard", "enhanced"],
    settingsFields: ["access_key_id", "secret_access_key", "session_token"],
    accountModels: false,
  },
  {
    type: "local",
    leavesMachine: false,
    privacyModes: ["standard", "enhanced", "strict"],
    settingsFields: [],
    accountModels: false,
  },
  {
    type: "managed",
    leavesMachine: true,
    privacyModes: ["standard", "enhanced"],
    settingsFields: ["api_key"],
    accountModels: false,
  },
] as const;
