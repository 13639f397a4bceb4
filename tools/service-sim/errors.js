'use strict';

// A service error answer: HTTP status and {"error": code, ...extra}.
class HttpError extends Error {
  constructor(status, error, extra = {}) {
    super(error);
    this.status = status;
    this.body = { error, ...extra };
  }
}

// A successful answer with a status other than 200.
class Answer {
  constructor(status, body) {
    this.status = status;
    this.body = body;
  }
}

module.exports = { HttpError, Answer };
