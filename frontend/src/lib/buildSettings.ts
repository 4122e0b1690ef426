// Addresses and texts fixed when the page is built (environment variables of the build, see
// vite.config.ts). An empty address leaves its menu entry out.

declare const __MORVANTIX_SUPPORT_EMAIL__: string;
declare const __MORVANTIX_DOCS_URL__: string;
declare const __MORVANTIX_ISSUE_SUBJECT__: string;
declare const __MORVANTIX_ISSUE_BODY__: string;

export const buildSettings = {
  supportEmail: __MORVANTIX_SUPPORT_EMAIL__,
  documentationUrl: __MORVANTIX_DOCS_URL__,
  issueSubject: __MORVANTIX_ISSUE_SUBJECT__,
  issueBody: __MORVANTIX_ISSUE_BODY__,
};

export function issueReportLink(): string | null {
  const { supportEmail, issueSubject, issueBody } = buildSettings;
  if (!supportEmail) return null;
  return `mailto:${encodeURIComponent(supportEmail).replace(/%40/g, "@")}?subject=${encodeURIComponent(issueSubject)}&body=${encodeURIComponent(issueBody)}`;
}
