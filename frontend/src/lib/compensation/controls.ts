// Single-stain and FMO control files: the detector channels a control can stand for, the channel
// guessed from a control's file name, and how the results are graded.

import type { FcsInfo } from "../files/fcsInfo";
export type { AutoCompensationResult, FmoThreshold } from "../bridge/wire/compensation";

/** The fluorescence detectors of a file: every named parameter except scatter and time. */
export function detectorChannels(info: FcsInfo | undefined): string[] {
  if (!info) return [];
  return info.parameters.map((p) => p.short_name).filter((name) => name !== "" && !/^(FSC|SSC|TIME)/.test(name.toUpperCase()));
}

/**
 * The detector a new control row is for: the one at the row's position (the first when there is
 * none there), unless a detector's name without its -A/-H/-W suffix occurs in the file name.
 */
export function guessChannel(fileName: string, detectors: string[], position: number): string {
  const upperName = fileName.toUpperCase();
  const named = detectors.find((d) => upperName.includes(d.replace(/-[AHW]$/i, "").toUpperCase()));
  return named ?? detectors[position] ?? detectors[0] ?? "";
}

export type Level = "success" | "warning" | "error" | "";

/** Off-diagonal spillover above 0.2 is a warning, above 0.4 an error. */
export function spilloverLevel(value: number, diagonal: boolean): Level {
  if (diagonal) return "";
  if (value > 0.4) return "error";
  if (value > 0.2) return "warning";
  return "";
}

export function stainIndexLevel(value: number): Level {
  if (value > 5) return "success";
  if (value > 1) return "warning";
  return "error";
}

export type FmoQuality = "tight" | "moderate" | "wide";

export function fmoQuality(spread: number): FmoQuality {
  if (spread < 100) return "tight";
  if (spread < 500) return "moderate";
  return "wide";
}

/** Channels listed once each, in order of first appearance. */
export function distinct(channels: string[]): string[] {
  return [...new Set(channels)];
}

/** A spillover coefficient typed by the analyst: a number from 0 to 1, else nothing. */
export function parseCoefficient(text: string): number | null {
  if (text.trim() === "") return null;
  const value = Number(text.trim());
  return Number.isFinite(value) && value >= 0 && value <= 1 ? value : null;
}

/** Names longer than `max` characters are shown as their first max−1 and an ellipsis. */
export function shortName(name: string, max: number): string {
  return name.length > max ? `${name.slice(0, max - 1)}…` : name;
}
