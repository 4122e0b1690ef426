// Splits a server-sent-events stream into the data of its events; chunks may end anywhere.
export class SseParser {
  #buffer = "";

  /** Feeds one chunk of text; returns the data of every event completed by it. */
  push(chunk: string): string[] {
    this.#buffer += chunk.replace(/\r\n/g, "\n");
    const events: string[] = [];
    let end: number;
    while ((end = this.#buffer.indexOf("\n\n")) >= 0) {
      const block = this.#buffer.slice(0, end);
      this.#buffer = this.#buffer.slice(end + 2);
      const data = block
        .split("\n")
        .filter((line) => line.startsWith("data:"))
        .map((line) => line.slice(line.startsWith("data: ") ? 6 : 5));
      if (data.length > 0) events.push(data.join("\n"));
    }
    return events;
  }
}
